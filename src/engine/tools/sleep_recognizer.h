// The refusal of fixed waits: a hand-written lexer over a shell command's bytes that finds a foreground
// `sleep` of 10 seconds or more, ignoring quoted text, escaped characters and here-document bodies.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quv::bash_wait {

// A foreground sleep of this many seconds or more is refused.
inline constexpr double sleepLimit = 10;

// The argument text of the first refused sleep of a command ("30", "1m", "infinity"), or nothing.
std::optional<std::string> fixedSleep(std::string_view command);
// The message a refused command gets, quoting the sleep's argument.
std::string refusal(std::string_view argument);

}  // namespace quv::bash_wait
