// How one child process or shell command ended, and what a command runner hands back.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace quv {

namespace outcome {
// The process ended and no stop was requested; for a process ended by a signal, the signal number.
struct Exited {
  std::int32_t status = 0;
  bool operator==(const Exited&) const = default;
};
// No process ran; the message says why.
struct FailedToStart {
  std::string message;
  bool operator==(const FailedToStart&) const = default;
};
struct TimedOut {
  bool operator==(const TimedOut&) const = default;
};
struct Cancelled {
  bool operator==(const Cancelled&) const = default;
};
}  // namespace outcome

using CommandOutcome = std::variant<outcome::Exited, outcome::FailedToStart, outcome::TimedOut, outcome::Cancelled>;

// A command's combined standard output and standard error as text, and how it ended. Runners read
// output in bounded pieces: `output` holds the first part, and `omittedCharacters` counts the
// user-perceived characters that followed it and were dropped (0 when the output is complete).
struct CommandResult {
  std::string output;
  CommandOutcome outcome;
  std::uint64_t omittedCharacters = 0;
  bool operator==(const CommandResult&) const = default;
};

}  // namespace quv
