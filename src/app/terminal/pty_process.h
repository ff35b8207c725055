// A program on a pseudo-terminal, driven from the GUI thread: its output read from the master as it comes,
// its input written without blocking, its size, its end (exit code or signal) and its termination. The
// end is reported only after the output already in the terminal has been delivered; the child stays a
// zombie until release(), which by default happens right after the end is reported. No SIGCHLD handler:
// the end is seen through a process descriptor.
#pragma once

#include <sys/types.h>

#include <QtCore/QObject>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/runtime/main_timers.h"
#include "app/terminal/pty_spawn.h"
#include "engine/proc/child_group.h"

class QSocketNotifier;

namespace quv::app {

struct PtyEnd {
  std::optional<int> exitCode;  // nothing when a signal ended it
  std::optional<int> signal;
  bool operator==(const PtyEnd&) const = default;
};

struct PtyOptions {
  MainTimers* timers = nullptr;     // for the kill after terminate(); nothing: a Qt timer
  ChildGroups* registry = nullptr;  // nothing: ChildGroups::shared()
  bool keepZombie = false;          // the holder calls release() itself after the end
};

class PtyProcess final : public QObject {
 public:
  using Options = PtyOptions;
  // After terminate(), the wait before SIGKILL.
  static constexpr std::chrono::seconds killDelay{2};
  // Bytes read at once, and reads per event-loop turn.
  static constexpr std::size_t readPiece = 64 * 1024;
  static constexpr int readsPerTurn = 4;

  explicit PtyProcess(Options options = {}, QObject* parent = nullptr);
  ~PtyProcess() override;

  std::function<void(std::string_view)> onOutput;
  std::function<void(const PtyEnd&)> onEnd;

  std::expected<void, LaunchError> start(const PtySpec& spec);

  // Queued and written as the terminal takes it; nothing once the process has ended.
  void write(std::string_view bytes);
  // Sides clamped to 1..65535.
  void resize(int rows, int columns);
  // SIGHUP to the process group (an interactive shell ignores SIGTERM), then after killDelay SIGKILL to
  // every process left in the session, in any of its groups, whether or not the shell has ended by then.
  void terminate();
  // Reaps the child once it has ended and drops it from the registry.
  void release();

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && !exited_; }
  bool ended() const { return endReported_; }
  std::optional<PtyEnd> end() const { return end_; }

 private:
  void readSome();
  void flushWrites();
  void onProcessEnded();
  void finishIfDone();
  void killSession();
  void reap(bool block);

  Options options_;
  UniqueFd master_;
  UniqueFd pidfd_;
  pid_t pid_ = -1;
  std::shared_ptr<ChildGroup> group_;
  QSocketNotifier* readNotifier_ = nullptr;
  QSocketNotifier* writeNotifier_ = nullptr;
  QSocketNotifier* endNotifier_ = nullptr;
  std::vector<char> buffer_;
  std::string pending_;
  bool outputEnded_ = false;
  bool exited_ = false;
  bool endReported_ = false;
  bool reaped_ = false;
  bool killPending_ = false;  // terminate() was called and its kill has not come yet
  std::optional<PtyEnd> end_;
  MainTimer killTimer_;
  std::unique_ptr<QObject> qtKillTimer_;
};

}  // namespace quv::app
