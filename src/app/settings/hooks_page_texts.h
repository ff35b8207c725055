// The hooks page's texts.
#pragma once

#include <string_view>

namespace quv::app::hooks_page_texts {

// Constants for the hooks page's headings, its messages for unreadable, absent or managed-only
// hooks, its footer and its button.
inline constexpr std::string_view headerNoSession = "Hooks (사용자·관리자 설정)";
// The folder is appended directly, so the trailing space is part of the text; problemLead is
// joined with the error the same way.
inline constexpr std::string_view headerLead = "Hooks — ";
inline constexpr std::string_view problemLead = "hooks 설정이 잘못되어 실행하지 않습니다: ";
inline constexpr std::string_view none = "설정된 hook이 없습니다.";
inline constexpr std::string_view everyTool = "모든 도구";
inline constexpr std::string_view managedOnly = "관리자 설정이 조직 hook만 실행하게 정했습니다(allowManagedHooksOnly).";
// Adjacent literals join without a separator, so each piece keeps its own trailing space.
inline constexpr std::string_view footer =
    "설정 파일의 \"hooks\"에 이벤트마다 {\"matcher\": \"Bash|Edit\", \"command\": \"…\"} 목록으로 적습니다. 모든 "
    "설정 층의 목록이 함께 실행됩니다. 명령은 세션 폴더에서 bash로 30초까지 돌고, 이벤트 JSON을 표준 입력으로 "
    "받습니다. 종료 코드 2는 막고, 표준 출력 JSON의 permissionDecision(allow·ask·deny)과 additionalContext를 "
    "읽습니다.";
inline constexpr std::string_view openUserFile = "사용자 설정 파일 열기";

}  // namespace quv::app::hooks_page_texts
