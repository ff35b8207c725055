// The interface through which the shell tool runs one command: under the runner's shell in a folder,
// inside the sandbox when a profile is given, with a time-out and cancellation.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "engine/proc/command_outcome.h"
#include "engine/proc/sandbox.h"

namespace quv {

struct CommandRequest {
  std::string command;  // given to the shell as one "-c" argument
  std::filesystem::path cwd;
  std::chrono::nanoseconds timeout{std::chrono::seconds(120)};
  std::optional<SandboxProfile> sandbox;  // nothing: no isolation
  bool readOnly = false;                  // let run as only reading: git gets git_safe_env::applyReadOnly
};

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Whether a person can see the command and type into it.
  virtual bool interactive() const = 0;
  // Never fails: a command that cannot start ends as failedToStart with an empty output; past the
  // time-out it ends as timedOut and, when `stop` is requested, as cancelled, with the output so far.
  virtual CommandResult run(const CommandRequest& request, std::stop_token stop) = 0;
};

}  // namespace quv
