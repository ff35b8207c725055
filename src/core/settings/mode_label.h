// ModeLabel: the names and one-line descriptions of the permission modes, the modes a session may start
// in, and the lenient reading of a mode written in a settings file.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "engine/policy/permissions/permission_mode.h"

namespace quv::mode_label {

// bypassPermissions is never a start mode.
inline constexpr std::array<PermissionMode, 4> startModes{PermissionMode::defaultMode, PermissionMode::acceptEdits,
                                                          PermissionMode::plan, PermissionMode::autoMode};

std::string_view name(PermissionMode mode);
std::string_view summary(PermissionMode mode);
// The mode whose raw value or name equals the text once both are trimmed, lower-cased and rid of spaces,
// tabs, "-" and "_" ("accept-edits", "YOLO mode"); nothing otherwise.
std::optional<PermissionMode> parse(std::string_view text);

}  // namespace quv::mode_label
