/*
 * Checks that sleep and network changes reported by the system arrive as events of
 * ConnectionEvents. In the wake test a fake logind on a private bus drives LogindSleep, which
 * updates Power, and the event then reaches both listeners and a waiting Reconnector. The network
 * test changes real routes, so it runs only in a child process: the last test starts this same
 * program again under unshare, with an environment variable telling the two runs apart.
 */
#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>

#include <unistd.h>

#include <chrono>
#include <coroutine>
#include <filesystem>
#include <string>
#include <vector>

#include "app/model/runtime/connection_events.h"
#include "app/model/runtime/reconnector.h"
#include "app/platform/gio_reachability.h"
#include "app/platform/logind_sleep.h"
#include "support/app/event_loop.h"
#include "support/app/fake_logind.h"
#include "support/app/fake_time.h"

namespace quv::app {
namespace {

using namespace std::chrono_literals;

// Counts the attempt and fails without suspending, so the reconnector goes back to waiting. The
// counter is a reference and must outlive the task.
QCoro::Task<ReconnectAttemptResult> failing(int& attempts) {
  ++attempts;
  co_return ReconnectAttemptResult::failed;
}

TEST(ConnectionEvents, AWakeFromLogindReachesEveryHandlerAndEndsAReconnectorsWait) {
  QUV_SKIP_DBUS_UNDER_TSAN();
  test::PrivateBus bus;
  if (!bus.problem().empty()) GTEST_SKIP() << bus.problem();
  test::FakeLogind logind(bus);
  ASSERT_TRUE(logind.ownsName());

  Reachability network;
  Power power;
  Focus focus;
  ConnectionEvents events(network, power, focus);
  LogindSleep sleep(power, bus.connect(QStringLiteral("app")));
  ASSERT_TRUE(sleep.listening());

  std::vector<std::string> heard;
  events.listen([&](ReconnectEvent event) { heard.push_back(event == ReconnectEvent::wokeFromSleep ? "a" : "?"); });
  events.listen([&](ReconnectEvent event) { heard.push_back(event == ReconnectEvent::wokeFromSleep ? "b" : "?"); });
  test::FakeTime time;
  int attempts = 0;
  Reconnector reconnector(events, time.timers(),
                          {.attempt = [&attempts](std::stop_token) { return failing(attempts); }},
                          [] { return 0.5; });
  reconnector.connectionLost();
  // The first attempt has already run and failed here, so the count is 1, and the 2 awaited below
  // is the attempt that the wake starts.
  ASSERT_EQ(reconnector.phase(), ReconnectMachine::Phase::waiting);

  logind.prepareForSleep(true);
  // Sleep has to be seen before the wake is sent, so that the wake is a real change of state.
  ASSERT_TRUE(test::pumpUntil([&] { return power.asleep(); }));
  logind.prepareForSleep(false);
  ASSERT_TRUE(test::pumpUntil([&] { return attempts == 2; }));
  // One entry from each handler, in the order they were added; a repeated event or one of another
  // kind would add more.
  EXPECT_EQ(heard, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(time.now(), 0.0) << "the wake, not the wait, started the attempt";
}

// The real kernel's network in a namespace of its own: the test runs itself again under `unshare -n`, where
// only the loopback device exists, and adds and removes a default route there.
constexpr const char* insideVariable = "QUV_TEST_IN_NETWORK_NAMESPACE";

// Blocks until the command ends. A program that cannot be started or crashes gives a negative
// result, so that counts as failure too.
bool ip(const QStringList& arguments) {
  return QProcess::execute(QStringLiteral("ip"), arguments) == 0;
}

TEST(NetworkNamespace, GiosMonitorFollowsADefaultRouteComingAndGoing) {
  // Without this guard the commands below would change the network of the machine running the
  // tests.
  if (qEnvironmentVariableIsEmpty(insideVariable)) GTEST_SKIP() << "runs inside the namespace only";
  Reachability network;
  Power power;
  Focus focus;
  GioReachability monitor(network);
  ConnectionEvents events(network, power, focus);
  int restored = 0;
  events.listen([&](ReconnectEvent event) { restored += event == ReconnectEvent::networkRestored ? 1 : 0; });
  ASSERT_TRUE(test::pumpUntil([&] { return events.isOffline(); })) << "loopback alone is offline";

  // A veth device has a carrier only while its other end is up too, so both ends are made and
  // raised here.
  ASSERT_TRUE(ip({"link", "add", "quv0", "type", "veth", "peer", "name", "quv1"}));
  ASSERT_TRUE(ip({"addr", "add", "192.0.2.1/24", "dev", "quv0"}));
  ASSERT_TRUE(ip({"link", "set", "quv0", "up"}));
  ASSERT_TRUE(ip({"link", "set", "quv1", "up"}));
  ASSERT_TRUE(ip({"route", "add", "default", "via", "192.0.2.2", "dev", "quv0", "onlink"}));
  ASSERT_TRUE(test::pumpUntil([&] { return !events.isOffline(); }));
  test::pumpUntil([] { return false; }, 1s);  // a repeated report would come in this time
  EXPECT_EQ(restored, 1);

  ASSERT_TRUE(ip({"route", "del", "default"}));
  ASSERT_TRUE(test::pumpUntil([&] { return events.isOffline(); }));
  // Losing the route must not count as a restored network.
  EXPECT_EQ(restored, 1);
}

TEST(NetworkNamespace, RunsTheMonitorTestInAFreshNetworkNamespace) {
  if (!qEnvironmentVariableIsEmpty(insideVariable)) GTEST_SKIP() << "the outer run";
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace";
  if (QProcess::execute(QStringLiteral("unshare"), {"-n", "true"}) != 0) {
    GTEST_SKIP() << "network namespaces are refused here (unshare -n failed)";
  }
  // Resolved here because inside the child /proc/self/exe would name unshare, not this test
  // program.
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  QProcess child;
  auto environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(insideVariable), QStringLiteral("1"));
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QStringLiteral("unshare"),
              {"-n", QString::fromStdString(self.string()),
               "--gtest_filter=NetworkNamespace.GiosMonitorFollowsADefaultRouteComingAndGoing"});
  ASSERT_TRUE(child.waitForFinished(240'000));
  const std::string output = child.readAll().toStdString();
  EXPECT_EQ(child.exitCode(), 0) << output;
  // The exit code is also 0 when the test is skipped or the filter matches nothing, so the output
  // must show that one test really passed.
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
  EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}

}  // namespace
}  // namespace quv::app
