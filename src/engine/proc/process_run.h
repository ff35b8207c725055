// One child process and how it ended: start it in a group of its own (registered process-wide),
// wait for it with a time-out and cancellation, and stop it in two steps (SIGTERM, then SIGKILL).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "engine/proc/child_group.h"
#include "engine/proc/command_outcome.h"
#include "engine/proc/process_spawn.h"

namespace quv {

class ProcessRun final : public std::enable_shared_from_this<ProcessRun> {
 public:
  struct Options {
    // Between the SIGTERM of a stop and the SIGKILL that follows it.
    std::chrono::nanoseconds killGrace = std::chrono::seconds(2);
    ChildGroups* registry = nullptr;  // nothing: ChildGroups::shared()
  };

  static std::shared_ptr<ProcessRun> make(ProcessSpec spec, Options options);
  static std::shared_ptr<ProcessRun> make(ProcessSpec spec) { return make(std::move(spec), Options{}); }
  ~ProcessRun();

  // Launches the process; its group is registered unless it has already exited.
  std::expected<void, LaunchError> start();
  // Returns once the process has ended: the first recorded stop reason, else `exited` with the
  // status. Past `timeout` the run is stopped as timed out; a stop request on `stop` stops it as
  // cancelled (also when requested before the wait began).
  CommandOutcome wait(std::chrono::nanoseconds timeout, std::stop_token stop = {});
  // Records the reason unless one is recorded; SIGTERM to the group now and SIGKILL after the grace.
  void stop(CommandOutcome reason);

  // Without waiting: the status once the process has ended (it is reaped then), nothing while it runs or
  // before it was started. For callers that watch its end in a poll loop of their own, beside exitFd.
  std::optional<int> checkExit();
  // Becomes readable when the process ends; -1 before the start or where the kernel gives no process
  // descriptor (then checkExit has to be asked now and then).
  int exitFd() const;

  pid_t pid() const;
  std::shared_ptr<ChildGroup> group() const;
  bool exited() const;

 private:
  ProcessRun(ProcessSpec spec, Options options);
  void didExit(int status);
  void signalProcess(int signo, const std::shared_ptr<ChildGroup>& group);
  ChildGroups& registry() const;

  const ProcessSpec spec_;
  const Options options_;
  mutable std::mutex lock;
  std::optional<CommandOutcome> stopReason_;
  bool exited_ = false;
  int status_ = 0;
  std::shared_ptr<ChildGroup> group_;
  int pidfd_ = -1;
};

}  // namespace quv
