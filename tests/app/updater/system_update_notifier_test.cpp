// The update notice on the desktop: the updater's quiet checks over a notification server on a private bus.
#include "app/updater/system_update_notifier.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/update/check/update_check.h"
#include "support/app/fake_notifications.h"
#include "updater_rig.h"

namespace quv::test {
namespace {

using namespace std::chrono_literals;
using app::AppUpdater;

// When the bus reports a problem the constructor returns early and leaves server, desktop, system
// and rig.updater null. A test therefore has to look at bus.problem() and skip before it touches
// any of them.
struct NotifierRig {
  explicit NotifierRig(bool withServer = true) {
    if (!bus.problem().empty()) return;
    if (withServer) server = std::make_unique<FakeNotificationServer>(bus);
    desktop = std::make_unique<app::FreedesktopNotifier>(bus.connect(QStringLiteral("app")));
    rig.make("1.4.0");
    // Both callbacks write to the same steps list, so a test can see not only that a click arrived
    // but that activation came before opening.
    auto notifier = std::make_unique<app::SystemUpdateNotifier>(
        *desktop, [this] { steps.push_back("activate"); },
        [this] {
          steps.push_back("open");
          if (rig.updater) rig.updater->openFromNotice();
        });
    // The raw pointer is taken before ownership moves to the updater. It is good only for as long
    // as the updater keeps this notifier.
    system = notifier.get();
    rig.updater->setNotifier(std::move(notifier));
  }
  // The quiet check after the cache's six hours, with the repository naming `version`.
  void find(const std::string& version) {
    rig.repo.setLatest(false, version);
    rig.advance(AppUpdater::recheckEvery);
    ASSERT_TRUE(rig.quiet());
    // The notification's call went out on the bus; its answer comes back through the event loop.
    pumpUntil([&] { return !server || server->shown().size() >= expected; }, 10s);
  }

  // Members are destroyed in reverse order: rig, whose updater owns the notifier, goes before the
  // desktop that the notifier refers to, and the bus goes last.
  PrivateBus bus;
  std::unique_ptr<FakeNotificationServer> server;
  std::unique_ptr<app::FreedesktopNotifier> desktop;
  UpdaterRig rig;
  app::SystemUpdateNotifier* system = nullptr;
  std::vector<std::string> steps;
  std::size_t expected = 1;
};

TEST(SystemUpdateNotifierTest, OneVersionIsShownOnceAndANewerOneReplacesIt) {
  QUV_SKIP_DBUS_UNDER_TSAN();
  NotifierRig n;
  if (!n.bus.problem().empty()) GTEST_SKIP() << n.bus.problem();
  ASSERT_TRUE(n.server->ready());
  // expected stays 1, so after the first round the wait in find ends at its first look; the size
  // check below then proves that rounds two and three sent nothing more.
  for (int i = 0; i < 3; ++i) n.find("1.5.0");
  ASSERT_EQ(n.server->shown().size(), 1u);
  const auto first = n.server->shown()[0];
  EXPECT_EQ(first.app, QStringLiteral("quv"));
  EXPECT_EQ(first.summary, QStringLiteral("quv"));
  EXPECT_EQ(first.body, QStringLiteral("새 버전이 있습니다: 1.5.0 (지금 1.4.0)"));
  EXPECT_EQ(first.actions.value(0), QStringLiteral("default"));
  EXPECT_EQ(first.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("quv"));
  EXPECT_EQ(first.replaces, 0u);
  // The id is known only once the server's answer has been handled. Without this wait the next
  // notice could go out with nothing to name in replaces.
  ASSERT_TRUE(pumpUntil([&] { return n.system->shownID().has_value(); }));

  // Left at 1, the wait in find would end on the first notice, before the second one arrives.
  n.expected = 2;
  n.find("1.6.0");
  ASSERT_EQ(n.server->shown().size(), 2u);
  EXPECT_EQ(n.server->shown()[1].replaces, first.id);
  EXPECT_EQ(n.server->shown()[1].body, QStringLiteral("새 버전이 있습니다: 1.6.0 (지금 1.4.0)"));
}

TEST(SystemUpdateNotifierTest, OnlyAClickOnOurNoticeOpensIt) {
  QUV_SKIP_DBUS_UNDER_TSAN();
  NotifierRig n;
  if (!n.bus.problem().empty()) GTEST_SKIP() << n.bus.problem();
  n.find("1.5.0");
  ASSERT_TRUE(pumpUntil([&] { return n.system->shownID().has_value(); }));
  const uint foreign = n.server->showForeign(QStringLiteral("mail"));
  n.server->invoke(foreign, QStringLiteral("default"));
  // This uses our own id, but comes through impostorInvoke instead of the server's invoke, so a
  // matching id alone must not be enough.
  n.server->impostorInvoke(*n.system->shownID(), QStringLiteral("default"));
  // Something that must not happen cannot be waited for, so the loop gets a fixed number of turns
  // to deliver a wrong click.
  pumpTurns(10);
  EXPECT_TRUE(n.steps.empty());

  n.server->invoke(*n.system->shownID(), QStringLiteral("default"));
  ASSERT_TRUE(pumpUntil([&] { return !n.steps.empty(); }));
  pumpTurns(5);
  EXPECT_EQ(n.steps, (std::vector<std::string>{"activate", "open"}));
  // A release served over plain http: the click opens the sheet.
  EXPECT_TRUE(n.rig.updater->showSheet());
}

TEST(SystemUpdateNotifierTest, WithoutAServerTheNoticeIsDroppedAndTheVersionStaysAnnounced) {
  QUV_SKIP_DBUS_UNDER_TSAN();
  NotifierRig n(false);
  if (!n.bus.problem().empty()) GTEST_SKIP() << n.bus.problem();
  // With server null the wait in find is satisfied at once, so this returns as soon as the quiet
  // check has ended.
  n.find("1.5.0");
  EXPECT_EQ(n.rig.updater->notice(), "새 버전이 있습니다: 1.5.0 (지금 1.4.0)");
  EXPECT_EQ(UpdateNoticeState::load(n.rig.t->env.paths.dataRoot), "1.5.0");
  EXPECT_FALSE(n.system->shownID().has_value());
}

}  // namespace
}  // namespace quv::test
