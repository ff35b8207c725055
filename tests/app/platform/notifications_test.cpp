/*
 * Runs the notifier against a fake notification server on a private bus and checks what travels
 * each way. Requests are read back from the server's record of what it was shown, and the
 * notifier's signals are written to one list of strings in the order they arrive. Comparing that
 * whole list catches a report too many as well as one missing.
 */
#include "app/platform/notifications.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/app/event_loop.h"
#include "support/app/fake_notifications.h"

namespace quv::app {
namespace {

// Runs the event loop until the coroutine finishes, so the server's reply can be handled while a
// test waits in plain sequential code.
std::optional<std::uint32_t> showNow(Notifier& notifier, Notification notification) {
  auto task = notifier.show(std::move(notification));
  return QCoro::waitFor(task);
}

class FreedesktopNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QUV_SKIP_DBUS_UNDER_TSAN();
    if (!bus.problem().empty()) GTEST_SKIP() << bus.problem();
    // The server must be ready before the notifier is built and shows anything. A skip or a failed
    // assertion in here keeps the test body from running.
    server = std::make_unique<test::FakeNotificationServer>(bus);
    ASSERT_TRUE(server->ready());
    notifier = std::make_unique<FreedesktopNotifier>(bus.connect(QStringLiteral("app")));
    ASSERT_TRUE(notifier->listening());
    QObject::connect(notifier.get(), &Notifier::actionInvoked, [this](std::uint32_t id, const QString& action) {
      heard.push_back("action " + std::to_string(id) + " " + action.toStdString());
    });
    QObject::connect(notifier.get(), &Notifier::closed,
                     [this](std::uint32_t id) { heard.push_back("closed " + std::to_string(id)); });
  }

  // Declared first so that it is destroyed last, after the server and the notifier that are built
  // on it.
  test::PrivateBus bus;
  std::unique_ptr<test::FakeNotificationServer> server;
  std::unique_ptr<FreedesktopNotifier> notifier;
  std::vector<std::string> heard;
};

TEST_F(FreedesktopNotifierTest, ReplacesByIdAndDeliversOnlyItsOwnActions) {
  const auto id = showNow(*notifier, {QStringLiteral("승인 대기"), QStringLiteral("Bash: ls"),
                                      {{QStringLiteral("default"), QStringLiteral("열기")},
                                       {QStringLiteral("allow"), QStringLiteral("허용")}}});
  ASSERT_TRUE(id);
  ASSERT_EQ(server->shown().size(), 1u);
  const auto& first = server->shown().front();
  EXPECT_EQ(first.app, QStringLiteral("quv"));
  EXPECT_EQ(first.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("quv"));
  EXPECT_EQ(first.summary, QStringLiteral("승인 대기"));
  EXPECT_EQ(first.replaces, 0u);
  // Actions travel as one flat list of key and label in turn, so two actions make four strings.
  EXPECT_EQ(first.actions, (QStringList{"default", "열기", "allow", "허용"}));

  // The same notification updated in place.
  const auto again = showNow(*notifier, {QStringLiteral("승인 대기 (2)"), QString(), {}, *id});
  // The fourth field names the notification to replace; getting the same id back shows that no
  // second one was made.
  ASSERT_EQ(again, id);
  EXPECT_EQ(server->shown().back().replaces, *id);

  // Another program's notification and a peer that is not the server: neither is ours to report.
  const uint foreign = server->showForeign(QStringLiteral("mail"));
  server->invoke(foreign, QStringLiteral("default"));
  server->impostorInvoke(*id, QStringLiteral("forged"));
  server->invoke(*id, QStringLiteral("allow"));
  // The action has to be reported before the dismissal below, because closing the notification
  // ends its claim to further actions.
  ASSERT_TRUE(test::pumpUntil([&] { return !heard.empty(); }));
  server->dismiss(*id);
  // After it closed, its id is no longer ours: a late action is dropped.
  server->invoke(*id, QStringLiteral("default"));
  server->dismiss(foreign);
  ASSERT_TRUE(test::pumpUntil([&] { return heard.size() >= 2; }));
  // This waits for a third report that must not come, so it normally runs out its half second; its
  // result is ignored and the exact comparison below decides.
  test::pumpUntil([&] { return !server->isOpen(foreign) && heard.size() > 2; }, std::chrono::milliseconds(500));
  const std::string ours = std::to_string(*id);
  EXPECT_EQ(heard, (std::vector<std::string>{"action " + ours + " allow", "closed " + ours}));
}

TEST_F(FreedesktopNotifierTest, ClosesItsOwnNotification) {
  const auto id = showNow(*notifier, {QStringLiteral("작업 끝"), QString(), {}});
  ASSERT_TRUE(id);
  notifier->close(*id);
  // Waiting for the closed report gives the request time to reach the server before its state is
  // read.
  ASSERT_TRUE(test::pumpUntil([&] { return !heard.empty(); }));
  EXPECT_FALSE(server->isOpen(*id));
  EXPECT_EQ(heard, (std::vector<std::string>{"closed " + std::to_string(*id)}));
}

// Stands outside the fixture because SetUp would start a server; here a show must finish with no
// id instead of waiting for an answer.
TEST(FreedesktopNotifier, WithoutAServerNothingIsShown) {
  QUV_SKIP_DBUS_UNDER_TSAN();
  test::PrivateBus bus;
  if (!bus.problem().empty()) GTEST_SKIP() << bus.problem();
  FreedesktopNotifier notifier(bus.connect(QStringLiteral("app")));
  EXPECT_EQ(showNow(notifier, {QStringLiteral("x"), QString(), {}}), std::nullopt);
}

}  // namespace
}  // namespace quv::app
