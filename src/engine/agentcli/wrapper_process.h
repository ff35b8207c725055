// One wrapped command-line agent as a child process: exactly the given arguments and environment, three
// pipes, a process group of its own registered process-wide, standard output as a line queue (or raw
// chunks to a hook), the tail of standard error, bounded writes and a stop that escalates to SIGKILL.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/agentcli/line_queue.h"
#include "engine/agentcli/wrapper_error.h"
#include "engine/agentcli/wrapper_latch.h"
#include "engine/base/clock.h"
#include "engine/base/files.h"
#include "engine/base/timer.h"
#include "engine/proc/child_group.h"
#include "engine/proc/process_spawn.h"

namespace quv {

struct WrapperLaunch {
  std::string executable;  // a path; never looked up on the search path
  std::vector<std::string> arguments;
  Environment environment;  // the child's whole environment
  std::optional<std::filesystem::path> directory;  // nothing: this process's folder
  // With `raw`, every chunk of standard output goes to it on the reading thread and no line reaches
  // `stdout`; `rawEnd` runs once after the end. Both must be safe to call from another thread.
  std::function<void(std::string_view)> raw;
  std::function<void()> rawEnd;
};

// Where the stop's follow-up is timed and which registry keeps the group; tests inject their own.
struct WrapperOptions {
  TimerService* timers = nullptr;  // nothing: TimerService::shared()
  std::shared_ptr<ChildGroups> registry;  // nothing: ChildGroups::shared()
};

class WrapperProcess final : public std::enable_shared_from_this<WrapperProcess> {
 public:
  // The child as the stop's follow-up and the exit watch hold it, apart from the wrapper.
  class Child;

  // Starts the program; the system's launch error when it cannot start (then no group is registered).
  static std::expected<std::shared_ptr<WrapperProcess>, LaunchError> start(WrapperLaunch launch,
                                                                          WrapperOptions options = {});
  // Destroying the wrapper neither stops the child nor unregisters its group: call stop() first.
  ~WrapperProcess();

  // Writes all of `bytes` to standard input within `writeWait` seconds, the wait for another write
  // included; on a time-out or a failed write the child is stopped.
  std::expected<void, WrapperError> write(std::string_view bytes);
  void closeInput();
  // SIGTERM (SIGKILL when forced) to the group, and SIGKILL to the group one second later; for a child
  // that has ended, SIGKILL to what it left in its group. Returns at once.
  void stop(bool force);
  // The trimmed tail of standard error (the last 4096 bytes), once standard error has ended when the
  // child or its standard output has (waiting half a second at most).
  std::string stderrText() const;

  // The lines of standard output; it outlives the child (and the wrapper, for whoever keeps it).
  const std::shared_ptr<LineQueue>& lines() const { return stdout_; }
  const std::shared_ptr<ChildGroup>& group() const { return group_; }
  pid_t pid() const;
  // The child has ended (and was reaped).
  bool finished() const;
  // Its exit status, or the number of the signal that ended it; nothing while it runs.
  std::optional<int> terminationStatus() const;
  // Waits until the child has ended or `deadline` has passed; gives whether it has ended.
  bool waitForExit(MonoTime deadline) const;

  double writeWait() const;
  void setWriteWait(double seconds);

 private:
  WrapperProcess(WrapperOptions options);
  void keepStderr(std::string_view chunk);
  ChildGroups& registry() const;

  const WrapperOptions options_;
  std::shared_ptr<LineQueue> stdout_ = std::make_shared<LineQueue>();
  std::shared_ptr<ChildGroup> group_;
  std::shared_ptr<Child> child_;
  std::shared_ptr<WrapperLatch> outEnded_ = std::make_shared<WrapperLatch>();
  std::shared_ptr<WrapperLatch> errEnded_ = std::make_shared<WrapperLatch>();
  mutable std::mutex lock;  // stderrTail_, inputClosed_, stdin_, writeWait_
  // Held for one whole write: a flag under its own mutex, so the wait for it can have a deadline.
  std::mutex writeLock;
  std::condition_variable writeFree_;
  bool writing_ = false;
  std::string stderrTail_;
  bool inputClosed_ = false;
  std::shared_ptr<files::UniqueFd> stdin_;  // the writing end, closed when the last holder lets go
  double writeWait_ = 10.0;
};

}  // namespace quv
