#include "app/platform/platform_env.h"

#include "app/platform/desktop_opener.h"

namespace quv::app {

std::unique_ptr<PlatformEnv> PlatformEnv::make() {
  auto made = std::make_unique<PlatformEnv>();
  AppEnv& env = made->env;
  env.clock = Clock::systemShared();
  env.timers = std::make_unique<MainTimers>(*env.clock);
  env.paths = AppPaths::system();
  env.preferences = Preferences::inFolder(env.paths.dataRoot);
  env.focus = std::make_unique<Focus>();
  env.reachability = std::make_unique<Reachability>();
  env.power = std::make_unique<Power>();
  env.opener = std::make_unique<DesktopOpener>();
  env.workers = std::make_unique<WorkerPool>();
  made->sleep = std::make_unique<LogindSleep>(*env.power);
  made->network = std::make_unique<GioReachability>(*env.reachability);
  return made;
}

}  // namespace quv::app
