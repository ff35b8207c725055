// The session list's own texts (Korean, shown verbatim).
#pragma once

#include <string_view>

namespace quv::app::session_list_texts {

inline constexpr std::string_view newSession = "새 세션";
inline constexpr std::string_view untitled = "새 세션";
inline constexpr std::string_view empty = "세션이 없습니다";
inline constexpr std::string_view forkSuffix = "의 복사본";
inline constexpr std::string_view inUse = "다른 quv-mac에서 사용 중";
// "받은 요청 " + count + "건"
inline constexpr std::string_view unreadStart = "받은 요청 ";
inline constexpr std::string_view unreadEnd = "건";
inline constexpr std::string_view close = "세션 닫기";
inline constexpr std::string_view open = "세션 열기";
inline constexpr std::string_view fork = "복사해 이어 가기";
inline constexpr std::string_view remove = "세션 지우기…";
inline constexpr std::string_view deleteTitle = "이 세션을 지울까요?";
// Follows the session's title.
inline constexpr std::string_view deleteMessage =
    "\n대화 기록과 하위 에이전트 기록이 휴지통으로 옮겨집니다. 휴지통에서 되살릴 수 있습니다. 작업 폴더의 파일은 "
    "그대로입니다.";
inline constexpr std::string_view moveToTrash = "휴지통으로 옮기기";
inline constexpr std::string_view cancel = "취소";
// A group header's accessible name: title + foldedMiddle + count + foldedEnd, or title + unfolded.
inline constexpr std::string_view foldedMiddle = ", 접힘, 세션 ";
inline constexpr std::string_view foldedEnd = "개";
inline constexpr std::string_view unfolded = ", 펼침";
inline constexpr std::string_view unfoldTip = "펼치기";
inline constexpr std::string_view foldTip = "접기";

}  // namespace quv::app::session_list_texts
