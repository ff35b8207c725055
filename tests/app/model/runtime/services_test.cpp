#include <gtest/gtest.h>

#include <QtCore/QObject>

#include <string>
#include <vector>

#include "app/model/runtime/app_env.h"
#include "app/model/runtime/main_thread.h"
#include "support/app/event_loop.h"
#include "support/app/fake_desktop.h"
#include "support/app/test_env.h"

namespace quv::app {
namespace {

using test::pumpUntil;

TEST(Preferences, AWriteIsSignalledOnceAndSurvivesAReopen) {
  auto rig = test::makeTestEnv();
  Preferences& prefs = *rig->env.preferences;
  std::vector<QString> changed;
  QObject::connect(&prefs, &Preferences::changed, [&](const QString& key) { changed.push_back(key); });
  prefs.setText("quv.appearance", "dark");
  prefs.setText("quv.appearance", "dark");  // the same value: not a change
  prefs.setBoolean("quv.sidebar.visible", false);
  prefs.remove("quv.missing");  // nothing to remove: not a change
  EXPECT_EQ(changed, (std::vector<QString>{"quv.appearance", "quv.sidebar.visible"}));

  auto reopened = rig->reopenPreferences();
  EXPECT_EQ(reopened->store().text("quv.appearance"), std::optional<std::string>("dark"));
  EXPECT_EQ(reopened->store().boolean("quv.sidebar.visible"), std::optional<bool>(false));
  EXPECT_TRUE(std::filesystem::exists(rig->env.paths.dataRoot / "user-defaults.json"));

  reopened->remove("quv.appearance");
  EXPECT_EQ(rig->reopenPreferences()->value("quv.appearance"), std::nullopt);
}

TEST(AppPaths, TheDataFolderFollowsXdgDataHomeOrTheHomeFolder) {
  EXPECT_EQ(AppPaths::forHome({}, "/home/ana").dataRoot, "/home/ana/.local/share/quv-mac");
  EXPECT_EQ(AppPaths::forHome({{"XDG_DATA_HOME", "/data"}}, "/home/ana").dataRoot, "/data/quv-mac");
  EXPECT_EQ(AppPaths::forHome({}, "/home/ana").managedSettings, "/etc/quv/managed-settings.json");
}

TEST(DesktopState, ReportsFromOtherThreadsReachTheModelOnTheMainThreadOncePerChange) {
  auto rig = test::makeTestEnv();
  std::vector<std::string> heard;
  bool allOnMain = true;
  auto note = [&](std::string what) {
    allOnMain = allOnMain && isMainThread();
    heard.push_back(std::move(what));
  };
  QObject::connect(rig->env.reachability.get(), &Reachability::reachableChanged,
                   [&](bool up) { note(up ? "online" : "offline"); });
  QObject::connect(rig->env.power.get(), &Power::aboutToSleep, [&] { note("sleep"); });
  QObject::connect(rig->env.power.get(), &Power::woke, [&] { note("wake"); });
  QObject::connect(rig->env.focus.get(), &Focus::activeChanged, [&](bool active) { note(active ? "active" : "inactive"); });

  test::FakeNetworkMonitor network(*rig->env.reachability);
  test::FakeSleepSource logind(*rig->env.power);
  network.set(true);  // as it was: no change
  network.set(false);
  logind.prepareForSleep(true);
  logind.prepareForSleep(true);  // a repeat is not a second sleep
  logind.prepareForSleep(false);
  network.set(true);
  rig->env.focus->report(false);
  ASSERT_TRUE(pumpUntil([&] { return heard.size() >= 5; }));
  test::pumpTurns(3);
  EXPECT_EQ(heard, (std::vector<std::string>{"offline", "sleep", "wake", "online", "inactive"}));
  EXPECT_TRUE(allOnMain);
  EXPECT_TRUE(rig->env.reachability->reachable());
  EXPECT_FALSE(rig->env.power->asleep());
}

}  // namespace
}  // namespace quv::app
