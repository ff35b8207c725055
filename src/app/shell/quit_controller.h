// QuitController: the ways the process ends. An ordinary quit (the menu, Ctrl+Q, closing the main window)
// runs the quit clean-up for at most 6 s on the model's clock, then the will-terminate steps, then exits with
// 0; the model is never destroyed on the way, so a clean-up still running cannot touch freed state. A
// termination signal ends the terminals and the pooled agent processes, runs the clean-up and exits with 128
// plus the signal's number (the watchdog of term_signals ends it 0.8 s after the signal at the latest); it
// installs no update. Main thread only.
#pragma once

#include <QtCore/QObject>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

#include "app/model/runtime/main_timers.h"
#include "app/model/runtime/panes.h"

namespace quv::app {

class QuitController : public QObject {
  Q_OBJECT
 public:
  using Cleanup = std::function<QCoro::Task<>()>;
  static constexpr std::chrono::seconds cleanupLimit{6};

  struct Exits {
    // Stops the pooled command-line agent processes.
    std::function<void()> shutdownWrappers;
    // Kills every child process group.
    std::function<void()> killChildren;
    // Stops the engine's run workers and waits a bounded time for them.
    std::function<void()> stopRuns;
    // Ends the process after an ordinary quit.
    std::function<void(int code)> exit;
    // Ends the process after a signal, once (kills the child groups itself).
    std::function<void(int code)> exitSignalled;
    // The real ones: the shared agent pool, the shared child groups and run registry, and
    // term_signals::exitOnce for both ends.
    static Exits process();
  };

  // `terminals` may be null (no window panes yet) and, like `timers`, outlives this object.
  QuitController(MainTimers& timers, TerminalPanes* terminals, Exits exits, QObject* parent = nullptr);

  // The quit clean-up and the termination hook; each replaces what was there.
  void setBeforeQuit(Cleanup cleanup) { beforeQuit_ = std::move(cleanup); }
  void setOnTerminate(std::function<void()> hook) { onTerminate_ = std::move(hook); }
  bool hasBeforeQuit() const { return static_cast<bool>(beforeQuit_); }
  void setTerminals(TerminalPanes* terminals) { terminals_ = terminals; }

  // An ordinary quit.
  void requestQuit();
  // A termination signal (SIGTERM, SIGHUP, SIGINT); later signals do nothing.
  void terminated(int signo);

 private:
  // The reply to a quit request, given once: by the clean-up's end or by the time limit.
  struct Reply {
    std::function<void()> action;
    void fire() {
      if (auto taken = std::exchange(action, {})) taken();
    }
  };
  QCoro::Task<> runQuitCleanup(Cleanup cleanup, std::shared_ptr<Reply> reply);
  QCoro::Task<> runSignalCleanup(Cleanup cleanup, int code);
  void willTerminate();
  void endShells();

  MainTimers& timers_;
  TerminalPanes* terminals_;
  Exits exits_;
  Cleanup beforeQuit_;
  std::function<void()> onTerminate_;
  MainTimer limit_;
  bool signalled_ = false;
  bool terminating_ = false;
};

}  // namespace quv::app
