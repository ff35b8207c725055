/*
 * Builds the environment a model test runs in and keeps the timing lines it produces. makeTestEnv
 * fills the AppEnv in dependency order, so the clock comes before its timers and the data folder
 * before the preferences. The fakes stay reachable through the TestEnv, while the timing sink
 * shares the line store with it under one lock.
 */
#include "support/app/test_env.h"

#include <mutex>

#include "engine/account/file_secret_store.h"
#include "engine/base/ids.h"

namespace quv::test {

struct TestEnv::TimingLines {
  mutable std::mutex lock;
  std::vector<std::string> lines;
};

TestEnv::TestEnv() : timing_(std::make_shared<TimingLines>()) {}
// The workers go first: a job still running may write a timing line through this object.
TestEnv::~TestEnv() {
  // Stopping has to happen here in the body: onTiming is declared after env, so it would otherwise
  // be destroyed while the pool still existed. The test covers a TestEnv made without makeTestEnv,
  // which has no pool.
  if (env.workers) env.workers->stop();
}

std::vector<std::string> TestEnv::timingLines() const {
  std::lock_guard guard(timing_->lock);
  return timing_->lines;
}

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
  // Never the machine's own file: a test that writes a broken managed file must not block every other app
  // and test on the machine.
  env.paths.managedSettings = made->home.path() / "etc" / "managed-settings.json";
  std::filesystem::create_directories(env.paths.dataRoot);
  env.preferences = app::Preferences::inFolder(env.paths.dataRoot);
  env.focus = std::make_unique<app::Focus>();
  env.reachability = std::make_unique<app::Reachability>();
  env.power = std::make_unique<app::Power>();
  env.connectionEvents = std::make_unique<app::ConnectionEvents>(*env.reachability, *env.power, *env.focus);
  auto opener = std::make_unique<RecordingOpener>();
  // Taken before the move, since env owns the opener from the next line on.
  made->opener = opener.get();
  env.opener = std::move(opener);
  env.home = made->home.path().string();
  env.uuid = [] { return ids::uuidUpper(); };
  env.secrets = std::make_shared<FileSecretStore>(env.paths.dataRoot / "secrets");
  made->log = std::make_shared<RecordingLog>();
  env.log = made->log;
  env.timing = std::make_shared<Timing>(
      true, [clock = made->clock] { return static_cast<std::uint64_t>(clock->monotonic().time_since_epoch().count()); },
      [made = made.get(), lines = made->timing_](const std::string& line) {
        // Called before the lock is taken, so the callback may itself call timingLines(); the new
        // line is not in there yet.
        if (made->onTiming) made->onTiming(line);
        std::lock_guard guard(lines->lock);
        lines->lines.push_back(line);
      });
  env.workers = std::make_unique<app::WorkerPool>();
  return made;
}

}  // namespace quv::test
