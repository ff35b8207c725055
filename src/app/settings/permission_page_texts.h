// The permissions page's texts: the rule form, the rule sections, the trusted folders and the decision log.
#pragma once

#include <string_view>

#include "app/chat/tool_view_texts.h"

namespace quv::app::permission_page_texts {

// The rule form.
inline constexpr std::string_view addHeader = "규칙 더하기";
// Names the order in which rules are looked at: deny, ask, the permission mode, then allow. It
// also says that a changed rule counts from the next run.
inline constexpr std::string_view addFooter = "거부 → 묻기 → 권한 모드 → 허용 순으로 봅니다. 바꾼 규칙은 다음 실행부터 씁니다.";
// Under the form's footer: what a Bash rule can and cannot see.
inline constexpr std::string_view shellRules =
    "Bash 거부·묻기 규칙은 명령줄이 실행하는 프로그램에 맞을 뿐 그 명령이 시작하는 스크립트와 빌드 파일(./build.sh, "
    "make, npm test)의 내용은 보지 못하며, 그 내용을 가두는 것은 샌드박스입니다.";
inline constexpr std::string_view listLabel = "목록";
inline constexpr std::string_view ruleLabel = "규칙";
inline constexpr std::string_view rulePlaceholder =
    "예: Bash(npm run test:*), Edit(src/**), WebFetch(domain:docs.example.com)";
inline constexpr std::string_view scopeLabel = "범위";
inline constexpr std::string_view add = "더하기";
inline constexpr std::string_view sessionScope = "이 세션";
inline constexpr std::string_view projectScope = "이 프로젝트";
inline constexpr std::string_view userScope = "모든 프로젝트";
inline constexpr std::string_view sessionHint = "이 세션에만, 앱을 끄면 사라집니다";
// This hint and the next are taken from the chat's tool texts, so the same scope is described in
// the same words in both places. An edit there changes this page too.
inline constexpr std::string_view projectHint = tool_texts::inProjectTip;
inline constexpr std::string_view userHint = tool_texts::everywhereTip;

// The rule sections.
inline constexpr std::string_view badRules = "읽을 수 없는 규칙이 있어 실행이 멈춥니다: ";  // then the rules, ", "
// Says the same as sessionHint, that these rules vanish when the app quits; keep the two in step.
inline constexpr std::string_view sessionHeader = "이 세션 (앱을 끄면 사라짐)";
// Titles what was allowed in the approval dialog for this session, as distinct from rules under
// the header above.
inline constexpr std::string_view grantsHeader = "이 세션 동안 허용 (승인 창에서)";
inline constexpr std::string_view projectHeader = "이 프로젝트 (.quv/config.local.json)";
inline constexpr std::string_view userHeader = "모든 프로젝트 (앱 settings.json)";
inline constexpr std::string_view managedHeader = "관리자 설정 (바꿀 수 없음)";
inline constexpr std::string_view noRules = "규칙 없음";
inline constexpr std::string_view removeRule = "이 규칙 지우기";

// The trusted folders.
inline constexpr std::string_view trustedHeader = "신뢰한 폴더";
// Promises that subfolders are covered too, and that removing a folder brings the question back
// the next time.
inline constexpr std::string_view trustedFooter =
    "이 폴더와 그 하위 폴더에서는 새 세션을 열 때 묻지 않습니다. 지우면 다음에 다시 묻습니다.";
inline constexpr std::string_view noTrusted = "신뢰한 폴더 없음";
inline constexpr std::string_view untrust = "이 폴더의 신뢰 거두기";
inline constexpr std::string_view clearAll = "모두 지우기";
inline constexpr std::string_view trustSaveFailed = "신뢰 목록을 저장하지 못했습니다: ";  // then the error

// The decision log.
inline constexpr std::string_view logHeader = "판정 기록";
// Explains the approval rate: of the questions a person answered, the share that was allowed. With
// 8 allowed out of 10 answered it is 80%; calls decided without asking do not count.
inline constexpr std::string_view logFooter =
    "도구 호출마다 세션 파일에 도구 이름과 판정만 남깁니다(명령·경로·내용은 남기지 않음). 승인율은 사람이 답한 물음 "
    "가운데 허용한 비율입니다.";
inline constexpr std::string_view thisSession = "이 세션";
// Stands in for the session's figures while they are being loaded.
inline constexpr std::string_view loading = "…";
// With 37 sessions the label reads "모든 세션 (37개)".
inline constexpr std::string_view allStart = "모든 세션 (";  // then the count
inline constexpr std::string_view allEnd = "개)";
inline constexpr std::string_view countAll = "모든 세션 세기";
// Replaces countAll on the button once a count has finished.
inline constexpr std::string_view countAgain = "다시 세기";
// "허용 " + allowed + toolDenied + denied + toolApproved + approved + toolRefused + refused
inline constexpr std::string_view toolAllowed = "허용 ";
// The separators and spaces are part of these texts, as the numbers are inserted bare. Figures of
// 5, 1, 2 and 0 give "허용 5 · 거절 1 · 승인 2 · 물음 거절 0".
inline constexpr std::string_view toolDenied = " · 거절 ";
inline constexpr std::string_view toolApproved = " · 승인 ";
inline constexpr std::string_view toolRefused = " · 물음 거절 ";
// An upper limit, not a fixed size. It also bounds the table's height, since the table grows with
// its rows and does not scroll.
inline constexpr int toolRowsShown = 12;

}  // namespace quv::app::permission_page_texts
