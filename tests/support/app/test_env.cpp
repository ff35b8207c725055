#include "support/app/test_env.h"

namespace quv::test {

std::unique_ptr<app::Preferences> TestEnv::reopenPreferences() const {
  return app::Preferences::inFolder(env.paths.dataRoot);
}

std::unique_ptr<TestEnv> makeTestEnv() {
  auto made = std::make_unique<TestEnv>();
  made->clock = std::make_shared<ManualClock>(ManualClock::Sleeps::wait);
  app::AppEnv& env = made->env;
  env.clock = made->clock;
  env.timers = std::make_unique<app::MainTimers>(*made->clock);
  env.paths = app::AppPaths::forHome({}, made->home.path().string());
  std::filesystem::create_directories(env.paths.dataRoot);
  env.preferences = app::Preferences::inFolder(env.paths.dataRoot);
  env.focus = std::make_unique<app::Focus>();
  env.reachability = std::make_unique<app::Reachability>();
  env.power = std::make_unique<app::Power>();
  auto opener = std::make_unique<RecordingOpener>();
  made->opener = opener.get();
  env.opener = std::move(opener);
  env.workers = std::make_unique<app::WorkerPool>();
  return made;
}

}  // namespace quv::test
