// The texts of the tool views (groups, cards, edit diffs) and of the approval sheet, shown as written.
#pragma once

#include <string_view>

namespace quv::app::tool_texts {

// Tool groups.
inline constexpr std::string_view foldTip = "눌러서 접기";
inline constexpr std::string_view unfoldTip = "눌러서 펼치기 (Ctrl+O: 모두 펼치기)";

// Tool cards.
inline constexpr std::string_view judgingTip = "auto mode 분류기가 판단하고 있습니다";
inline constexpr std::string_view cutOffTip = "턴 상한에서 잘린 부분 결과입니다";
inline constexpr std::string_view exitCode = "종료 코드 ";
inline constexpr std::string_view autoBlocked = "auto 차단";

// Edit diffs and previews: "… +3줄".
inline constexpr std::string_view moreLines = "… +";
inline constexpr std::string_view moreLinesTail = "줄";
inline constexpr std::string_view diffAccessible = "바뀐 내용: 더한 줄 ";
inline constexpr std::string_view diffAccessibleMiddle = "개, 지운 줄 ";
inline constexpr std::string_view diffAccessibleTail = "개";

// The approval sheet.
inline constexpr std::string_view approvalTitle = "도구 실행 승인";
inline constexpr std::string_view inDirectory = "(in ";
inline constexpr std::string_view reasonPrefix = "이유: ";
inline constexpr std::string_view deny = "거부";
inline constexpr std::string_view allowSession = "이 세션 동안 허용: ";
inline constexpr std::string_view allowOnce = "한 번 허용";
inline constexpr std::string_view alwaysPrefix = "항상 허용: ";
inline constexpr std::string_view inProject = "이 프로젝트에서";
inline constexpr std::string_view inProjectTip = "세션 폴더의 .quv/config.local.json에 저장합니다";
inline constexpr std::string_view everywhere = "모든 프로젝트에서";
inline constexpr std::string_view everywhereTip = "앱의 settings.json에 저장합니다";
inline constexpr std::string_view privateAddressKey = "desktop.permission.webfetchPrivate";

}  // namespace quv::app::tool_texts
