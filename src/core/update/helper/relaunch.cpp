/*
 * Ends the old app in up to three steps and then starts its program again, reporting through the
 * exit status. Each wait must run out before the next, harsher signal is sent, and the start is
 * reached only once the app is gone, so old and new never overlap.
 */
#include "core/update/helper/relaunch.h"

#include <signal.h>

#include <string>
#include <thread>

#include "core/update/helper/update_log.h"

namespace quv {

Environment relaunchEnvironment(Environment env) {
  env.erase(std::string(devRelaunchVariable));
  return env;
}

int relaunchApp(const AppProcess& app, const std::filesystem::path& target, const RelaunchWaits& waits, int log) {
  update_log::write(log, "update: waiting for " + std::to_string(app.pid()) + " to quit, then open " + target.string());
  if (!app.waitGone(waits.quit)) {
    update_log::write(log, "the app did not quit within 20s; sending SIGTERM");
    app.signal(SIGTERM);
    if (!app.waitGone(waits.term)) {
      update_log::write(log, "still running; sending SIGKILL");
      app.signal(SIGKILL);
      // With the default waits this gives up after 20 + 10 + 5 = 35 seconds.
      if (!app.waitGone(waits.kill)) {
        update_log::write(log, "the app would not end; not opening");
        return 1;
      }
    }
  }
  update_log::write(log, "the app quit");
  const ProcessSpec spec{.argv = {target.string()},
                         .env = relaunchEnvironment(currentEnvironment()),
                         .newSession = true};
  for (int attempt = 1; attempt <= waits.tries; ++attempt) {
    // posix_spawn reports a failed exec itself: the child tells the parent through memory they share until
    // the exec succeeds.
    if (spawnProcess(spec)) {
      // Success means the exec worked; what the program does afterwards is not watched.
      update_log::write(log, "opened (try " + std::to_string(attempt) + ")");
      return 0;
    }
    update_log::write(log, "open failed (try " + std::to_string(attempt) + ")");
    // No pause follows the last try: three tries sleep twice, 4 seconds by default.
    if (attempt < waits.tries) std::this_thread::sleep_for(waits.retry);
  }
  return 1;
}

}  // namespace quv
