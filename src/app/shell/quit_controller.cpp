/*
 * Ends the process by one of two routes, both finishing through the injected Exits. A quit request
 * runs the clean-up against a timer, and whichever ends first leads into willTerminate; a signal
 * ends the shells first and exits with its own code after the clean-up. Both routes take the
 * clean-up out of the same member, so one that was set starts at most once.
 */
#include "app/shell/quit_controller.h"

#include <QtCore/QPointer>

#include "app/shell/shell_texts.h"
#include "app/shell/term_signals.h"
#include "app/updater/app_updater.h"
#include "engine/agentcli/wrapper_sessions.h"
#include "engine/proc/child_group.h"
#include "engine/stream/run_registry.h"

namespace quv::app {

QuitController::Exits QuitController::Exits::process() {
  return Exits{
      .shutdownWrappers = [] { WrapperSessions::shared().shutdown(); },
      .killChildren = [] { ChildGroups::shared().killAll(); },
      .stopRuns = [] { RunRegistry::shared().stopAll(std::chrono::seconds(2)); },
      .exit = [](int code) { term_signals::exitOnce(code); },
      .exitSignalled = [](int code) { term_signals::exitOnce(code); },
  };
}

QuitController::QuitController(MainTimers& timers, TerminalPanes* terminals, Exits exits, QObject* parent)
    : QObject(parent), timers_(timers), terminals_(terminals), exits_(std::move(exits)) {}

void QuitController::requestQuit() {
  AppUpdater::note(shell_texts::askedToQuit);
  if (terminating_) return;
  if (!beforeQuit_) {
    willTerminate();
    return;
  }
  // Taking it out leaves the member empty, so a second request during the clean-up goes straight
  // to willTerminate without waiting.
  Cleanup cleanup = std::exchange(beforeQuit_, {});
  AppUpdater::note(shell_texts::cleanupStarts);
  auto reply = std::make_shared<Reply>();
  reply->action = [this] {
    limit_.stop();
    AppUpdater::note(shell_texts::quitGoesOn);
    willTerminate();
  };
  runQuitCleanup(std::move(cleanup), reply);
  // If the clean-up has already ended by this line, the reply's action is gone and the timer's
  // fire does nothing.
  limit_ = timers_.after(cleanupLimit, this, [reply] { reply->fire(); });
}

QCoro::Task<> QuitController::runQuitCleanup(Cleanup cleanup, std::shared_ptr<Reply> reply) {
  // The controller may be destroyed while the clean-up is suspended; the pointer is then null and
  // the reply, whose action uses this object, is not fired.
  QPointer<QuitController> self(this);
  co_await cleanup();
  AppUpdater::note(shell_texts::cleanupDone);
  if (self) reply->fire();
}

void QuitController::willTerminate() {
  if (terminating_) return;
  // Set before the hook runs, so a quit asked for from inside it returns at once.
  terminating_ = true;
  AppUpdater::note(shell_texts::terminating);
  if (onTerminate_) onTerminate_();
  endShells();
  if (exits_.killChildren) exits_.killChildren();
  if (exits_.stopRuns) exits_.stopRuns();
  if (exits_.exit) exits_.exit(0);
}

void QuitController::endShells() {
  if (terminals_) terminals_->terminateAll();
  if (exits_.shutdownWrappers) exits_.shutdownWrappers();
}

void QuitController::terminated(int signo) {
  if (signalled_) return;
  signalled_ = true;
  // SIGTERM, number 15, gives 143.
  const int code = 128 + signo;
  endShells();
  if (!beforeQuit_) return;  // the watchdog ends the process
  runSignalCleanup(std::exchange(beforeQuit_, {}), code);
}

QCoro::Task<> QuitController::runSignalCleanup(Cleanup cleanup, int code) {
  QPointer<QuitController> self(this);
  co_await cleanup();
  if (self && exits_.exitSignalled) exits_.exitSignalled(code);
}

}  // namespace quv::app
