// The Korean notices of the background-member runner: planning, binding, keeping, ending and confirming.
// Each is said in the orchestrator session and begins "워크그룹: " where it is a whole notice.
#pragma once

#include <string_view>

namespace quv::back_run_texts {

// Has no "워크그룹: " head, unlike the whole notices below.
inline constexpr std::string_view noRole =
    "이 세션에는 담당(페르소나)이 없습니다 — /persona <이름>으로 정합니다(/persona로 목록). 정하기 전까지 그룹 요청은 "
    "받은 요청에 남습니다";
inline constexpr std::string_view noDispatch =
    "워크그룹: quv-dispatch 서버가 없습니다. 설정의 MCP 탭에서 \"dispatch\": true인 서버를 추가하고 로그인하세요";
inline constexpr std::string_view noFolder = "워크그룹: 세션의 폴더를 알 수 없습니다";
// Ends in a dash and a space, so the reason follows directly.
inline constexpr std::string_view nobodyLeft = "워크그룹: 시작할 담당이 없습니다 — ";
// An unfinished clause ("when this session ends or"): the text appended must name the other
// ending. The leading line feed and two spaces hang it under the notice before it.
inline constexpr std::string_view endsLine = "\n  이 세션이 끝나거나";
// Tells the user what trusting costs: settings in those folders' .quv/ then run with the user's
// own rights. The folders follow the dash.
inline constexpr std::string_view trustWarning = "\n  신뢰하면 이 폴더들의 .quv/ 설정도 사용자 권한으로 실행됩니다 — ";
inline constexpr std::string_view confirmLine = "\n  /workgroup confirm으로 시작 · /workgroup cancel로 버립니다";

inline constexpr std::string_view removeUsage = "워크그룹: /workgroup remove <별칭> (/workgroup이 별칭을 보여 줍니다)";
// The alias goes between this and removeNoneEnd, which brings its own leading space: "…워크그룹에 api
// 멤버가 없습니다".
inline constexpr std::string_view removeNone = "워크그룹: 이 세션의 워크그룹에 ";
inline constexpr std::string_view removeNoneEnd = " 멤버가 없습니다 (/workgroup이 보여 줍니다)";
// After the alias (or label, folder, entries) and its particle: removeMany 은/는, removeFailed, removed, made,
// madeProject and excludedEnd 을/를, untrustable 은/는.
inline constexpr std::string_view removeMany = " 워크그룹 여러 곳에 있습니다";
// The error text follows the colon.
inline constexpr std::string_view removeFailed = " 빼지 못했습니다: ";
inline constexpr std::string_view removed = " 워크그룹에서 뺐습니다";
// Reads on after `removed`, for a member this session had started in the background and whose quv
// was therefore ended too.
inline constexpr std::string_view removedEnded = " — 이 세션이 띄운 백그라운드 담당이라 그 quv도 끝냈습니다";
inline constexpr std::string_view cancelled = "워크그룹: 계획을 버렸습니다";
inline constexpr std::string_view nothingToCancel = "워크그룹: 버릴 계획이 없습니다";

inline constexpr std::string_view noGroups = "이 세션은 워크그룹에 없습니다 · /workgroup에서 묶을 수 있습니다";
// The count goes between this and manyGroupsEnd with no space, as in "워크그룹 3개에 있습니다".
inline constexpr std::string_view manyGroups = "이 세션은 워크그룹 ";
inline constexpr std::string_view manyGroupsEnd = "개에 있습니다. 번호를 주세요 (/workgroup이 보여 줍니다)";
// Opens with the particle 이, so it must be joined to the noun before it without a space. The
// highest valid number goes before badNumberEnd: with 3 groups, "(1부터 3까지)".
inline constexpr std::string_view badNumber = "이 없습니다 (1부터 ";
inline constexpr std::string_view badNumberEnd = "까지)";

// bind, keep, end, rejoin
inline constexpr std::string_view notSeen = "(quv-dispatch에 나타나지 않았습니다)";
// The names of the missing members follow the colon.
inline constexpr std::string_view nobodySeen = "워크그룹: 담당이 quv-dispatch에 나타나지 않았습니다: ";
inline constexpr std::string_view addFailed = "워크그룹: 더하지 못했습니다: ";
// Opens with the particle 에, so the group's label comes right before it; the count goes between
// this and addedEnd: "에 백그라운드 담당 2명을 더했습니다".
inline constexpr std::string_view added = "에 백그라운드 담당 ";
inline constexpr std::string_view addedEnd = "명을 더했습니다";
inline constexpr std::string_view makeFailed = "워크그룹: 묶지 못했습니다: ";
// Follows the label and its particle; the count and madeEnd finish it, as in "만들었습니다 — 백그라운드 담당
// 2명".
inline constexpr std::string_view made = " 만들었습니다 — 백그라운드 담당 ";
inline constexpr std::string_view madeEnd = "명";
// Begins with its own separator, so it can be appended to a finished notice as it is.
inline constexpr std::string_view bindTail = " · /workgroup send로 보냅니다 · /workgroup end로 담당을 끝냅니다";
inline constexpr std::string_view notInGroup = "그룹에 없는 담당: ";
inline constexpr std::string_view keepFailed = "워크그룹: 다시 시작할 때 쓸 담당을 기억하지 못했습니다: ";
inline constexpr std::string_view ended = "워크그룹: 백그라운드 담당 ";
inline constexpr std::string_view endedEnd = "명을 끝냈습니다";
inline constexpr std::string_view noneToEnd = "워크그룹: 이 세션의 백그라운드 담당이 없습니다";
// Covers members that dropped out of their group through compaction and were put back with a new
// session; their names follow.
inline constexpr std::string_view rejoined = "워크그룹: 압축으로 그룹에서 빠졌던 담당을 새 세션으로 다시 넣었습니다: ";

// confirm
inline constexpr std::string_view noPlan = "워크그룹: 확인할 계획이 없습니다 — 먼저 /workgroup create --back";
inline constexpr std::string_view dispatchGone = "워크그룹: quv-dispatch 서버가 없어졌습니다";
// Takes the number of projects, then newProjectsEnd.
inline constexpr std::string_view newProjects = "워크그룹: 새 프로젝트 ";
inline constexpr std::string_view newProjectsEnd = "개를 만드는 중…";
inline constexpr std::string_view making = " 만드는 중 — ";
// Leaves a bracket open that the caller must close after the detail.
inline constexpr std::string_view madeProject = " 만들었습니다 (";
inline constexpr std::string_view makeProjectFailed = " 만들기 실패: ";
// Goes on a line of its own under a failure, so the user knows that no member is running.
inline constexpr std::string_view notStarted = "\n  담당은 시작하지 않았습니다";
// Lists what a failed confirmation had already created, and says it is not deleted, so the user
// can expect to find it still there.
inline constexpr std::string_view alreadyMade = " · 이미 만든 것(지우지 않음): ";
inline constexpr std::string_view allMade = "워크그룹: 만들었습니다 — ";
inline constexpr std::string_view untrustable = " 신뢰 폴더로 기록할 수 없는 폴더입니다(홈 폴더나 루트)";
// The ignored entries and their particle go between this and excludedEnd, whose bracket names the
// file that holds the rule.
inline constexpr std::string_view excluded = "이 폴더의 저장소가 이제 ";
inline constexpr std::string_view excludedEnd = " 무시합니다(.git/info/exclude)";
inline constexpr std::string_view startFailed = " 시작 실패: ";
inline constexpr std::string_view busyHead = "시작하지 않음: ";
// The count goes between this and startingEnd.
inline constexpr std::string_view starting = "워크그룹: 담당 ";
inline constexpr std::string_view startingEnd = "명을 시작하는 중…";
// Needs the time limit right before it, built from a number and `minutes` or `seconds`: "2분 안에 결과가
// 없어 멈췄습니다".
inline constexpr std::string_view timedOut = " 안에 결과가 없어 멈췄습니다";
// A confirmation stopped (the app is quitting) before its members started.
inline constexpr std::string_view stopped = "취소되어 멈췄습니다";
// A whole notice with its head, while `stopped` is a bare sentence to use inside another one.
inline constexpr std::string_view confirmStopped = "워크그룹: 확인을 멈췄습니다 — 담당은 시작하지 않았습니다";
// Units are joined to their number without a space, as in "2분" or "30초".
inline constexpr std::string_view minutes = "분";
inline constexpr std::string_view seconds = "초";

}  // namespace quv::back_run_texts
