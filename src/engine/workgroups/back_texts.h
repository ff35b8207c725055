// The Korean texts of background-member commands, new member projects and restart records. Problem texts come
// without the leading "워크그룹: "; the notices that carry it say so in their names.
#pragma once

#include <string>
#include <string_view>

namespace quv::back_texts {

inline constexpr std::string_view prefix = "워크그룹: ";
inline constexpr std::string_view usage =
    "워크그룹: /workgroup create --back <담당>=<폴더>[@<모델>] … (예: developer-backend-go=./api@모델id "
    "tester=./web) · --yes를 붙이면 계획을 보이고 확인 없이 바로 시작합니다 · <담당>=new:<이름>은 새 워크플로우 "
    "프로젝트를 먼저 만듭니다(--group <경로>·--personal·--new-group <경로>, new:<그룹>/<이름>, new:~/<이름>, "
    "--host, --session-agent) · 만든 뒤에는 /workgroup add [n] [--yes] …, /workgroup remove <별칭> — 폴더마다 자기 "
    "워크플로우 프로젝트여야 합니다";
inline constexpr std::string_view noSh =
    "--sh는 앱에 없습니다 — 그 스크립트는 quv CLI를 실행합니다(quv workgroup create --back). 앱에서는 같은 "
    "/workgroup create --back 줄을 입력 기록(↑)에서 다시 보냅니다";
inline constexpr std::string_view yesNeedsMembers =
    "워크그룹: --yes에는 담당이 필요합니다: /workgroup create --back --yes <담당>=<폴더>[@<모델>] …";

// splitFlags
inline constexpr std::string_view needsValue = "에는 값이 필요합니다";
std::string unknownOption(std::string_view word);
inline constexpr std::string_view onePlacement = "--personal, --group, --new-group 중 하나만 줍니다";
std::string notGroupPath(std::string_view path);
std::string badAgent(std::string_view value);

// parseMembers and checkDir
std::string notRoleSpec(std::string_view word);
std::string notRoleSpecModel(std::string_view word);
std::string unknownModel(std::string_view role, std::string_view model);
std::string unknownPersona(std::string_view role, std::string_view names);
std::string newNeedsPack(std::string_view role);
std::string folderTwice(std::string_view role, std::string_view folder);
std::string orchestratorFolder(std::string_view role);
std::string notProject(std::string_view path);
std::string notFolder(std::string_view path);

// candidates and the plan
std::string candidatesFound(std::string_view joined);
std::string candidatesNone();
inline constexpr std::string_view leftOut = "⚠ 뺀 담당(폴더를 고친 뒤 /workgroup add로 넣습니다): ";
inline constexpr std::string_view planHead = "워크그룹: 다음 담당을 백그라운드로 시작하고 이 세션(";
inline constexpr std::string_view planHeadEnd = ")과 묶습니다:\n";
inline constexpr std::string_view defaultModel = "기본";
inline constexpr std::string_view planNews =
    "  먼저 만드는 새 워크플로우 프로젝트(quv workflow new, 만든 GitLab 프로젝트는 나중에 지우지 않습니다):\n";
inline constexpr std::string_view planYolo =
    "  담당은 확인 없이(yolo) 실행하고 자기 폴더 안에서만 파일을 씁니다(confine). 그 폴더는 신뢰 폴더로 기록합니다.\n";
inline constexpr std::string_view planEnds = "  이 세션이 끝나거나 /workgroup end를 하면 담당도 끝납니다.\n";
inline constexpr std::string_view planConfirm = "  /workgroup confirm으로 시작 · /workgroup cancel로 버립니다";

// new projects
std::string projectBadGroup(std::string_view role, std::string_view group);
std::string projectNeedsPlace(std::string_view role, std::string_view spec);
std::string projectBadName(std::string_view role, std::string_view name);
std::string projectExists(std::string_view role, std::string_view dir, std::string_view name);
inline constexpr std::string_view newGroupMark = " (새 그룹)";
inline constexpr std::string_view noPack = "이 빌드에는 워크플로우 팩이 없습니다";
inline constexpr std::string_view flowFailed = "workflow new이 통과하지 못했습니다";
inline constexpr std::string_view excludeHeader = "# quv workgroup members (each its own repository)\n";

// restart records
inline constexpr std::string_view continuePrompt =
    "이전 실행이 quv 재시작으로 끊겼습니다 — 하던 일과 저장소 상태(브랜치·Issue·MR)를 확인하고 이어서 진행하세요.";
std::string resumed(std::size_t count);
inline constexpr std::string_view resumedGoingOn = " · 끊긴 실행을 이어 가는 담당: ";
inline constexpr std::string_view resumedFailed = " · 시작하지 못함: ";

}  // namespace quv::back_texts
