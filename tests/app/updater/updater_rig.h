// An updater over the fake update repository, a manual clock and a temporary data folder, with a notifier that
// records what it was asked to show.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/updater/app_updater.h"
#include "support/app/event_loop.h"
#include "support/app/test_env.h"
#include "support/fake_update_repository.h"

namespace quv::test {

class RecordingUpdateNotifier final : public app::UpdateNotifier {
 public:
  explicit RecordingUpdateNotifier(std::shared_ptr<std::vector<std::string>> shown) : shown_(std::move(shown)) {}
  QCoro::Task<> notify(std::string text) override {
    shown_->push_back(std::move(text));
    co_return;
  }

 private:
  std::shared_ptr<std::vector<std::string>> shown_;
};

// Settings whose user file holds `object` (merged the same).
inline LoadedSettings settingsWith(JSONObject object, SettingsLayer layer = SettingsLayer::user) {
  LoadedSettings settings;
  settings.merged = object;
  settings.layers[layer] = std::move(object);
  return settings;
}

struct UpdaterRig {
  explicit UpdaterRig(FakeUpdateRepository::Options options = {}) : repo(options) {}

  // An updater for a build of `version` whose own update address is the repository (none: no address).
  app::AppUpdater& make(std::string version, bool withAddress = true, Environment environment = {}) {
    updater.reset();
    app::AppUpdater::Parts parts = app::AppUpdater::Parts::of(t->env, std::move(version));
    parts.environment = std::move(environment);
    if (withAddress) parts.info = InfoDictionary{{std::string(UpdateSource::infoKey), repo.releaseBase()}};
    parts.notifier = std::make_unique<RecordingUpdateNotifier>(notified);
    updater = std::make_unique<app::AppUpdater>(std::move(parts));
    QObject::connect(updater.get(), &app::AppUpdater::quietCheckEnded, [this] { ++quietEnded; });
    return *updater;
  }

  // Runs the user's check (or the move) to its end.
  void check(const LoadedSettings& settings = {}, std::optional<std::string> org = std::nullopt,
             bool insecure = false) {
    auto task = updater->check(settings, std::move(org), insecure);
    ASSERT_TRUE(pumpUntil([&] { return task.isReady(); }));
  }
  void checkMove(const LoadedSettings& settings = {}) {
    auto task = updater->checkMove(settings, std::nullopt, false);
    ASSERT_TRUE(pumpUntil([&] { return task.isReady(); }));
  }
  // A quiet check, waited for until the repository saw `requests` requests in all and the loop settled.
  // A quiet check, run to its end; gives whether it asked at all.
  bool quiet(const LoadedSettings& settings = {}) {
    const int before = quietEnded;
    updater->noticeCheck(settings, std::nullopt, false);
    return settle(before);
  }
  // Waits for the end of the quiet check that started after `before` ended ones; false when none ran.
  bool settle(int before) {
    pumpTurns(3);
    return pumpUntil([&] { return quietEnded > before; }, std::chrono::seconds(20));
  }
  // Moves the manual clock (the main-thread timers fire on it) and lets the main thread run what came due.
  void advance(std::chrono::nanoseconds d) {
    t->clock->advance(d);
    pumpTurns(5);
  }

  std::unique_ptr<TestEnv> t = makeTestEnv();
  FakeUpdateRepository repo;
  std::shared_ptr<std::vector<std::string>> notified = std::make_shared<std::vector<std::string>>();
  std::unique_ptr<app::AppUpdater> updater;
  int quietEnded = 0;
};

}  // namespace quv::test
