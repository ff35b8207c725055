/*
 * Gives permission modes their labels and descriptions and reads a mode back from loosely written
 * text. parse() puts the input and each mode's raw value and label through the same normalised(),
 * so differences in case, blanks, hyphens and underscores vanish on both sides. Changing a string
 * in name() therefore also changes what parse() accepts.
 */
#include "core/settings/mode_label.h"

#include <string>

#include "engine/base/text.h"

namespace quv::mode_label {

namespace {

std::string normalised(std::string_view value) {
  // Line breaks are removed only at the ends; one in the middle stays and prevents a match. "
  // Accept_Edits " becomes "acceptedits".
  const std::string lower = text::lowercased(text::trim(value, text::TrimSet::whitespacesAndNewlines));
  std::string out;
  for (char c : lower) {
    if (c != ' ' && c != '\t' && c != '-' && c != '_') out.push_back(c);
  }
  return out;
}

}  // namespace

std::string_view name(PermissionMode mode) {
  switch (mode) {
    case PermissionMode::defaultMode: return "default mode";
    case PermissionMode::acceptEdits: return "edits mode";
    case PermissionMode::plan: return "plan mode";
    case PermissionMode::autoMode: return "auto mode";
    case PermissionMode::bypassPermissions: return "yolo mode";
  }
  return "default mode";
}

std::string_view summary(PermissionMode mode) {
  switch (mode) {
    case PermissionMode::defaultMode:
      return "읽기 전용 작업은 자동으로 하고, 파일 수정과 그 밖의 명령 실행은 매번 묻습니다";
    case PermissionMode::acceptEdits:
      return "작업 폴더 안 파일 수정은 묻지 않습니다. 그 밖의 명령 실행은 계속 묻습니다";
    case PermissionMode::plan:
      return "읽기만 합니다. 파일 수정과 읽기 전용이 아닌 명령 실행은 거부됩니다";
    case PermissionMode::autoMode:
      return "edits mode에 더해, 규칙이 정하지 못한 명령은 분류 모델이 허용·차단을 판단합니다";
    case PermissionMode::bypassPermissions:
      return "모든 도구를 묻지 않고 실행합니다. 격리 없이 실행되니 주의하세요";
  }
  return "";
}

std::optional<PermissionMode> parse(std::string_view value) {
  static constexpr std::array<PermissionMode, 5> order{PermissionMode::defaultMode, PermissionMode::acceptEdits,
                                                       PermissionMode::plan, PermissionMode::bypassPermissions,
                                                       PermissionMode::autoMode};
  const std::string wanted = normalised(value);
  for (PermissionMode mode : order) {
    // The whole text must match, not a part of it: "Yolo-Mode" becomes "yolomode", equals the
    // reduced label and gives bypassPermissions. Callers that must not accept that mode have to
    // refuse it themselves.
    if (wanted == normalised(permission_mode::rawValue(mode)) || wanted == normalised(name(mode))) return mode;
  }
  return std::nullopt;
}

}  // namespace quv::mode_label
