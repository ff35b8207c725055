// The engine's own command runner: the shell as a child process with no input, its standard output
// and standard error on one pipe read in bounded pieces, watched by the memory guard, in the environment of
// the agent's commands (key_free_env::forCommands: no API keys, git-safe, no pagers).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/proc/command_runner.h"

namespace quv {

// The runner's waits and bounds; tests shorten the waits.
struct PipeCommandRunnerOptions {
  std::chrono::nanoseconds killGrace = std::chrono::seconds(2);
  std::chrono::nanoseconds guardInterval = std::chrono::seconds(1);
  // The head of the output that is kept; what follows is only counted.
  std::size_t keepCharacters = 30'000;
  std::size_t keepBytes = 16u << 20;
  // After the shell ended, how long output still in the pipe (or written by what it left running)
  // is read before the rest is dropped.
  std::chrono::nanoseconds drainLimit = std::chrono::milliseconds(500);
};

class PipeCommandRunner final : public CommandRunner {
 public:
  using Options = PipeCommandRunnerOptions;

  // `memoryLimit`: bytes the command's process tree may use; nothing means half of physical memory.
  explicit PipeCommandRunner(std::string shell, std::optional<std::uint64_t> memoryLimit = std::nullopt,
                             Options options = Options());

  const std::string& shell() const { return shell_; }
  std::optional<std::uint64_t> memoryLimit() const { return memoryLimit_; }

  bool interactive() const override { return false; }
  CommandResult run(const CommandRequest& request, std::stop_token stop) override;

 private:
  std::string shell_;
  std::optional<std::uint64_t> memoryLimit_;
  Options options_;
};

}  // namespace quv
