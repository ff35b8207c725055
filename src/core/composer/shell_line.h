// Composer lines that begin with "!" and run as shell commands, the user message that reports a command and
// its output to the model, and reading that message back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quv::shell_line {

inline constexpr std::string_view usage = "셸 명령: ! 뒤에 명령을 쓰세요 (예: !ls)";
inline constexpr std::string_view waitForRun = "셸 명령은 실행이 끝난 뒤에 쓸 수 있습니다";

// A line that begins with "!" (nothing trimmed first) not followed by a digit "0" to "9"; a lone "!" is one.
bool isShell(std::string_view line);
// The text after the "!" trimmed of white space and line breaks (possibly empty); nothing for other lines.
std::optional<std::string> command(std::string_view line);

// The report is head + command + middle + output + tail.
inline constexpr std::string_view reportHead = "I ran the following shell command:\n```sh\n";
inline constexpr std::string_view reportMiddle = "\n```\n\nThis produced the following result:\n```\n";
inline constexpr std::string_view reportTail = "\n```";

struct Report {
  std::string command;
  std::string output;
  friend bool operator==(const Report&, const Report&) = default;
};

std::string message(std::string_view command, std::string_view output);
// The command and output of a report: the text between the head and the first middle after it, and between
// that middle and the tail; nothing when the text is no report or the middle reaches into the tail.
std::optional<Report> parse(std::string_view text);

}  // namespace quv::shell_line
