// The app shell's own texts: the window title, the menus, the new-session flow and the quit log's lines.
#pragma once

#include <string_view>

namespace quv::app::shell_texts {

inline constexpr std::string_view windowTitle = "quv";
inline constexpr std::string_view desktopFileName = "quv";

// Menus.
inline constexpr std::string_view appMenu = "quv";
inline constexpr std::string_view about = "quv 정보";
inline constexpr std::string_view updateKey = "desktop.mac.update.menuCheck";  // a message key
inline constexpr std::string_view settings = "설정…";
inline constexpr std::string_view quit = "quv 종료";
inline constexpr std::string_view fileMenu = "파일";
inline constexpr std::string_view newSession = "새 세션…";
inline constexpr std::string_view viewMenu = "보기";
inline constexpr std::string_view terminalClose = "터미널 닫기";
inline constexpr std::string_view terminalOpen = "터미널 열기";
inline constexpr std::string_view browserClose = "브라우저 닫기";
inline constexpr std::string_view browserOpen = "브라우저 열기";
inline constexpr std::string_view chatMenu = "대화";
inline constexpr std::string_view compact = "대화 압축…";
inline constexpr std::string_view clear = "대화 지우기";
inline constexpr std::string_view collapseDetails = "생각·도구 결과 접기";
inline constexpr std::string_view expandDetails = "생각·도구 결과 모두 펼치기";
inline constexpr std::string_view context = "컨텍스트와 사용량…";
inline constexpr std::string_view goal = "목표(Goal)…";
inline constexpr std::string_view status = "상태와 진단…";
// The message key of the dispatch menu's title.
inline constexpr std::string_view dispatchMenuKey = "desktop.menu.dispatch";
inline constexpr std::string_view inbox = "받은 요청…";
inline constexpr std::string_view dispatchSessions = "활성 세션과 보내기…";
inline constexpr std::string_view workgroup = "워크그룹…";

// New session.
inline constexpr std::string_view pickButton = "선택";
inline constexpr std::string_view pickMessage = "세션에서 작업할 폴더를 고르세요.";

// The managed-settings block screen: the note is managedNoteStart + the file's path + managedNoteEnd.
inline constexpr std::string_view managedTitle = "관리자 설정을 쓸 수 없어 시작하지 않습니다";
inline constexpr std::string_view managedNoteStart = "조직이 배포한 ";
inline constexpr std::string_view managedNoteEnd =
    " 파일입니다. 조직 정책이 빠진 채로 쓰지 않도록 앱을 열지 않습니다. 관리자에게 알리고, 고친 뒤 다시 확인하세요.";
inline constexpr std::string_view managedRecheck = "다시 확인";

// The main window: the rail, the toolbar toggles, the pending and empty states, the placeholders.
inline constexpr std::string_view railSessions = "세션";
inline constexpr std::string_view settingsTitleKey = "common.settings.title";  // a message key
inline constexpr std::string_view settingsHelp = "설정 (Ctrl+,)";
inline constexpr std::string_view terminalToggle = "터미널";
inline constexpr std::string_view terminalToggleClose = "터미널 닫기 (Ctrl+`)";
inline constexpr std::string_view terminalToggleOpen = "터미널 열기 (Ctrl+`)";
inline constexpr std::string_view browserToggle = "브라우저";
inline constexpr std::string_view browserToggleClose = "브라우저 닫기 (Ctrl+Shift+B)";
inline constexpr std::string_view browserToggleOpen = "브라우저 열기 (Ctrl+Shift+B)";
inline constexpr std::string_view updateBadgeKey = "desktop.mac.update.badge";  // a message key
inline constexpr std::string_view pendingTitleKey = "desktop.account.pending.title";      // a message key
inline constexpr std::string_view pendingRecheckKey = "desktop.account.pending.recheck";  // a message key
inline constexpr std::string_view pendingSignOutKey = "desktop.account.pending.signOut";  // a message key
inline constexpr std::string_view emptySubtitle =
    "폴더를 골라 세션을 시작하세요. quv가 그 폴더에서 읽고, 고치고, 실행합니다.";
inline constexpr std::string_view placeholderClose = "닫기";

// The window's alerts: the close confirmation is closeAskStart + the running shell count + closeAskEnd; the goal
// proposal's message is the objective + goalProposalNote.
inline constexpr std::string_view closeAskTitle = "터미널이 실행 중입니다";
inline constexpr std::string_view closeAskStart = "이 세션의 터미널 ";
inline constexpr std::string_view closeAskEnd = "개가 실행 중입니다. 세션을 닫으면 터미널 안의 작업도 끝납니다.";
inline constexpr std::string_view closeAskConfirm = "닫고 터미널 종료";
inline constexpr std::string_view cancel = "취소";
inline constexpr std::string_view goalProposalTitle = "모델이 목표를 제안했습니다";
inline constexpr std::string_view goalProposalNote =
    "\n\n승인하면 검증기가 달성을 확인할 때까지 에이전트가 스스로 이어서 실행합니다.";
inline constexpr std::string_view goalApprove = "승인하고 시작";
inline constexpr std::string_view goalDecline = "거절";
inline constexpr std::string_view noticeTitle = "quv";
inline constexpr std::string_view noticeOK = "확인";

// The quit log.
inline constexpr std::string_view askedToQuit = "app: asked to quit";
inline constexpr std::string_view cleanupStarts = "app: quit cleanup starts";
inline constexpr std::string_view cleanupDone = "app: quit cleanup done";
inline constexpr std::string_view quitGoesOn = "app: quit goes on";
inline constexpr std::string_view terminating = "app: terminating";

}  // namespace quv::app::shell_texts
