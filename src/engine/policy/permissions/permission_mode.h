// The five permission modes a session runs in, with their stored texts.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "engine/json/json_value.h"

namespace quv {

enum class PermissionMode { defaultMode, acceptEdits, plan, autoMode, bypassPermissions };

namespace permission_mode {
// Every mode, in the order menus list them.
inline constexpr std::array<PermissionMode, 5> allCases{PermissionMode::defaultMode, PermissionMode::acceptEdits,
                                                        PermissionMode::plan, PermissionMode::autoMode,
                                                        PermissionMode::bypassPermissions};
std::string_view rawValue(PermissionMode mode);
// Exactly one of the five texts, letter case included; anything else gives nothing.
std::optional<PermissionMode> fromRaw(std::string_view text);

JSONValue toJSON(PermissionMode mode);
// Fails for anything but one of the five texts as a JSON string.
std::expected<PermissionMode, std::string> fromJSON(const JSONValue& value);
}  // namespace permission_mode

}  // namespace quv
