// The app's real environment: the system clock, this user's paths and preferences, logind, GIO's network
// monitor and the desktop's opener. Made once on the main thread at start, after the QGuiApplication; logind's
// sleep and wake are watched from watchSleep() on, since subscribing waits on the system bus.
#pragma once

#include <memory>

#include "app/model/runtime/app_env.h"
#include "app/platform/gio_reachability.h"
#include "app/platform/logind_sleep.h"

namespace quv::app {

struct PlatformEnv {
  AppEnv env;
  std::unique_ptr<LogindSleep> sleep;
  std::unique_ptr<GioReachability> network;

  static std::unique_ptr<PlatformEnv> make();
  // Starts reporting logind's sleep and wake to the environment's Power; once.
  void watchSleep();
};

}  // namespace quv::app
