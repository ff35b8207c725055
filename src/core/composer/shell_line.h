// The user message that reports a "!" shell command and its output to the model, and reading it back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quv::shell_line {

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
