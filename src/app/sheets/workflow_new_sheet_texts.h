// The texts of the new workflow project sheet.
#pragma once

#include <string_view>

namespace quv::app::workflow_new_sheet_texts {

// Holds the wording of the sheet that creates a GitLab workflow project, as compile-time views
// onto string literals that can be passed around without a copy. It has no logic: labels, prompts,
// button titles and progress lines are plain constants.
inline constexpr std::string_view title = "새 워크플로우 프로젝트";
// An icon name and not wording, so it stays as it is when the texts are translated.
inline constexpr std::string_view symbol = "plus.rectangle.on.folder";
inline constexpr std::string_view note =
    "GitLab에 비공개 프로젝트를 만들고 워크플로우 프로젝트로 설정합니다(quv workflow new와 같은 단계). 미리보기로 "
    "검사한 뒤에만 만들 수 있습니다.";
inline constexpr std::string_view reading = "GitLab 정보를 읽는 중…";
// The table entry shown in place of the unreachable problem.
inline constexpr std::string_view waitingKey = "desktop.mac.gitlab.waiting";

inline constexpr std::string_view name = "이름";
inline constexpr std::string_view namePrompt = "GitLab 경로: 영문·숫자·. _ -";
// The subdir pieces read as one line around the project name: with the name demo, "새 폴더 ./" +
// "demo" + "에 만들기 …", and "<이름>" fits the middle while no name is typed.
inline constexpr std::string_view subdirStart = "새 폴더 ./";
inline constexpr std::string_view subdirNoName = "<이름>";
inline constexpr std::string_view subdirEnd = "에 만들기 (끄면 지금 세션 폴더, 비어 있어야 함)";
inline constexpr std::string_view host = "GitLab";
inline constexpr std::string_view userJoin = " · ";
inline constexpr std::string_view choose = "고르기";
inline constexpr std::string_view place = "위치";
inline constexpr std::string_view group = "그룹";
inline constexpr std::string_view newGroup = "새 그룹 이름";
inline constexpr std::string_view parent = "상위 그룹";
inline constexpr std::string_view topLevel = "최상위";
inline constexpr std::string_view agent = "에이전트 ID";
// Tells the user that a blank field means the ID they already have, so a blank must stay
// acceptable input.
inline constexpr std::string_view agentPrompt = "XXXX (비우면 이 사용자의 기존 ID)";
inline constexpr std::string_view goal = "목표";
inline constexpr std::string_view goalPrompt = "프로젝트 목표 한 문단 (README.md, 있으면 첫 Issue도)";

inline constexpr std::string_view close = "닫기";
inline constexpr std::string_view cancel = "취소";
inline constexpr std::string_view preview = "미리보기";
inline constexpr std::string_view create = "만들기";
inline constexpr std::string_view checking = "검사하는 중…";
inline constexpr std::string_view creating = "만드는 중… (몇 분 걸릴 수 있습니다)";
// What the session's notice of a passed create run starts with, before the summary.
inline constexpr std::string_view noticeStart = "workflow new: ";

}  // namespace quv::app::workflow_new_sheet_texts
