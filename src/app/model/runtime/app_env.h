// AppEnv: the environment every model object is given: the clock and the main-thread timers over it (and those
// that count sleep), the worker pool, the paths, the preferences, what the desktop tells (focus, reachability,
// sleep and wake, and the connectivity events over them) and the opener, the terminal and browser panes; the
// process's home folder, environment and information dictionary, the UUID source, the timing log, the launch's
// early session listing and the secret store below the model's caches. The platform builds the real one at
// start; tests build one over a temporary home, a manual clock and fakes. The pool is joined when the
// environment goes (at quit). Model code reads no global path, variable or clock: everything comes from here.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/model/runtime/app_paths.h"
#include "app/model/runtime/boot_timers.h"
#include "app/model/runtime/connection_events.h"
#include "app/model/runtime/desktop_state.h"
#include "app/model/runtime/main_timers.h"
#include "app/model/runtime/opener.h"
#include "app/model/runtime/panes.h"
#include "app/model/runtime/preferences.h"
#include "app/model/runtime/worker_pool.h"
#include "core/settings/build_settings.h"
#include "core/workspace/early_session_listing.h"
#include "core/workspace/timing.h"
#include "engine/account/secret_store.h"
#include "engine/base/clock.h"
#include "engine/base/system_log.h"
#include "engine/proc/process_spawn.h"

namespace quv::app {

struct AppEnv {
  std::shared_ptr<Clock> clock;
  std::unique_ptr<MainTimers> timers;  // over *clock
  // Timers that count time asleep (the platform's run on the boot-time clock); nothing: `timers` serve.
  std::unique_ptr<BootTimers> bootTimers;
  AppPaths paths;
  std::string home;
  Environment environment;
  std::optional<InfoDictionary> info;  // the build's information dictionary; nothing when there is none
  std::function<std::string()> uuid;  // a fresh UUID text per call
  std::shared_ptr<Timing> timing;
  // The store the model's secret caches sit on: the Secret Service, or private files where none answers.
  std::shared_ptr<SecretStore> secrets;
  std::shared_ptr<Logger> log;  // the system log
  std::unique_ptr<Preferences> preferences;
  std::unique_ptr<Focus> focus;
  std::unique_ptr<Reachability> reachability;
  std::unique_ptr<Power> power;
  // The connectivity events over the three above, shared by every reconnecting connection of the process.
  std::unique_ptr<ConnectionEvents> connectionEvents;
  std::unique_ptr<Opener> opener;
  // The window's panes; nothing until the window makes them.
  std::unique_ptr<TerminalPanes> terminals;
  std::unique_ptr<BrowserPages> browsers;
  // The launch's session listing of the data folder, started before the model: the program starts it as
  // it begins; nothing in tests, where the model lists the sessions itself.
  std::unique_ptr<EarlySessionListing> earlyListing;
  // Last, so it is joined first: no worker outlives what it may use.
  std::unique_ptr<WorkerPool> workers;
};

}  // namespace quv::app
