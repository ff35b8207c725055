// The administrator's managed settings file checked before the app acts for the user (a message while it
// cannot be used; the window then shows it instead of the main view), and the notices shown when the
// merged settings forbid yolo (bypassPermissions) mode.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/json/json_value.h"

namespace quv {

namespace managed_policy {

// Nothing when the file is missing or usable. A file that cannot be opened, read, parsed as a JSON object,
// or whose "permissionMode" is no start mode gives its message. Reads the file itself, not through the
// settings stack; invalid UTF-8 is replaced, not refused.
std::optional<std::string> problem(const std::filesystem::path& file);
// The problem with a "permissionMode" value, if any: it must be a non-blank string that reads as
// default, acceptEdits, plan or auto.
std::optional<std::string> startModeProblem(const JSONValue& value);

}  // namespace managed_policy

namespace managed_text {
inline constexpr std::string_view yoloRefused =
    "yolo mode는 조직의 관리자 설정이 막았습니다 (permissions.disableBypassPermissionsMode)";
inline constexpr std::string_view yoloLowered =
    "조직의 관리자 설정이 yolo mode를 막아 이 세션을 default mode로 바꿨습니다 "
    "(permissions.disableBypassPermissionsMode)";
}  // namespace managed_text

}  // namespace quv
