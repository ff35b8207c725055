// The texts of the terminal pane: the lines written into a terminal, the failure the engine reads, and what
// the pane's tabs and headers show.
#pragma once

#include <string_view>

namespace quv::app::terminal_pane_texts {

// The status line of an ended agent command, and the text its tab's header shows.
inline constexpr std::string_view endedStatus = "끝남";
inline constexpr std::string_view endedWithCodeBefore = "끝남 (종료 코드 ";
inline constexpr std::string_view endedWithCodeAfter = ")";
inline constexpr std::string_view failedStatus = "시작하지 못함";
inline constexpr std::string_view timedOutStatus = "시간 한도로 멈춤";
inline constexpr std::string_view cancelledStatus = "중지됨";

// Written into the command's view before the reason a command could not start.
inline constexpr std::string_view cannotStartShown = "명령을 시작하지 못했습니다: ";
// What the engine reads before that reason (English: the model reads it).
inline constexpr std::string_view cannotStartResult = "cannot start the command in the terminal: ";

// A shell tab whose session folder is missing opens in the home folder with this line and the folder first.
inline constexpr std::string_view folderMissing = "세션 폴더가 없어 홈 폴더에서 엽니다: ";
// The end text of a shell that could not start.
inline constexpr std::string_view shellCannotStart = "셸을 시작하지 못했습니다";

// The pane's tab row: a shell tab is this and its number; the Agent tab, and the Agent tab while its command
// waits for input.
inline constexpr std::string_view shellTabBefore = "셸 ";
inline constexpr std::string_view newShell = "새 셸";
inline constexpr std::string_view agentTab = "에이전트";
inline constexpr std::string_view agentTabWaiting = "에이전트 ● 입력 대기";

// A shell tab's header: restart while the shell runs and once it has ended, and close.
inline constexpr std::string_view restartRunning = "셸 다시 시작 (지금 셸은 끝납니다)";
inline constexpr std::string_view restartEnded = "셸 다시 시작";
inline constexpr std::string_view closeShellHelp = "셸 닫기 (셸이 끝납니다)";
inline constexpr std::string_view closeShell = "셸 닫기";

// The Agent tab's header while its command waits for keyboard input, and the tab before any command. The note
// promises only what holds: whatever the terminal echoes is part of the output the model reads.
inline constexpr std::string_view waitingHeader = "입력을 기다립니다 — 여기서 입력하세요";
inline constexpr std::string_view agentEmptyTitle = "에이전트가 실행하는 명령이 여기에 보입니다.";
inline constexpr std::string_view agentEmptyNote =
    "sudo 비밀번호나 확인 질문처럼 입력이 필요하면 이 탭이 열리고, 여기서 직접 입력합니다. 화면에 보이는 입력은 "
    "명령 출력과 함께 모델에 전달될 수 있고, 비밀번호처럼 화면에 나오지 않는 입력은 전달되지 않습니다.";

}  // namespace quv::app::terminal_pane_texts
