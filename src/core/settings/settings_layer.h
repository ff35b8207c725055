// The four layers of the settings stack, in merge order (later layers win), with the names the settings
// page shows and the reason a value set by a layer above the user's cannot be changed there.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quv {

enum class SettingsLayer { user, project, local, managed };

namespace settings_layer {

// Also the merge order.
inline constexpr std::array<SettingsLayer, 4> allCases{SettingsLayer::user, SettingsLayer::project,
                                                       SettingsLayer::local, SettingsLayer::managed};
// The case name ("user", "project", "local", "managed").
std::string_view rawValue(SettingsLayer layer);
// Exactly one of the four case names; anything else gives nothing.
std::optional<SettingsLayer> fromRaw(std::string_view text);
// The user-facing name: 사용자, 프로젝트, 프로젝트 로컬, 관리자.
std::string_view label(SettingsLayer layer);
// Why a value this layer sets overrides the user's setting; nothing for the user layer itself.
std::optional<std::string_view> lockReason(SettingsLayer layer);

}  // namespace settings_layer
}  // namespace quv
