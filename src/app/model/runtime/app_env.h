// AppEnv: the environment every model object is given: the clock and the main-thread timers over it, the
// worker pool, the paths, the preferences, what the desktop tells (focus, reachability, sleep and wake) and
// the opener. The platform builds the real one at start; tests build one over a temporary home, a manual clock
// and fakes. The pool is joined when the environment goes (at quit).
#pragma once

#include <memory>

#include "app/model/runtime/app_paths.h"
#include "app/model/runtime/desktop_state.h"
#include "app/model/runtime/main_timers.h"
#include "app/model/runtime/opener.h"
#include "app/model/runtime/preferences.h"
#include "app/model/runtime/worker_pool.h"
#include "engine/base/clock.h"

namespace quv::app {

struct AppEnv {
  std::shared_ptr<Clock> clock;
  std::unique_ptr<MainTimers> timers;  // over *clock
  AppPaths paths;
  std::unique_ptr<Preferences> preferences;
  std::unique_ptr<Focus> focus;
  std::unique_ptr<Reachability> reachability;
  std::unique_ptr<Power> power;
  std::unique_ptr<Opener> opener;
  // Last, so it is joined first: no worker outlives what it may use.
  std::unique_ptr<WorkerPool> workers;
};

}  // namespace quv::app
