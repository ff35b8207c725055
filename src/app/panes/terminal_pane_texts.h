// The texts of the terminal pane's agent commands and shells: the lines written into a terminal and the
// failure the engine reads.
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

}  // namespace quv::app::terminal_pane_texts
