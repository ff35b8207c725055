#include "app/platform/logind_sleep.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/model/runtime/main_thread.h"
#include "support/app/event_loop.h"
#include "support/app/fake_logind.h"

namespace quv::app {
namespace {

TEST(LogindSleep, PrepareForSleepFromLogindReachesThePowerStateOnTheMainThread) {
#if defined(__SANITIZE_THREAD__)
  // Qt's D-Bus connection thread hands every message and call event to the main thread through Qt's and
  // libdbus's own locks, which ThreadSanitizer cannot see in these uninstrumented libraries.
  GTEST_SKIP() << "Qt's D-Bus hand-off is invisible to ThreadSanitizer";
#endif
  test::PrivateBus bus;
  if (!bus.problem().empty()) GTEST_SKIP() << bus.problem();
  test::FakeLogind logind(bus);
  ASSERT_TRUE(logind.ownsName());

  Power power;
  std::vector<std::string> heard;
  bool onMain = true;
  QObject::connect(&power, &Power::aboutToSleep, [&] {
    onMain = onMain && isMainThread();
    heard.push_back("sleep");
  });
  QObject::connect(&power, &Power::woke, [&] {
    onMain = onMain && isMainThread();
    heard.push_back("wake");
  });
  LogindSleep sleep(power, bus.connect(QStringLiteral("app")));
  ASSERT_TRUE(sleep.listening());

  logind.prepareForSleep(true);
  ASSERT_TRUE(test::pumpUntil([&] { return heard.size() == 1; }));
  // A peer that does not own logind's name is not logind: its wake is not taken, so logind's repeated sleep
  // changes nothing and only logind's wake counts. Were the impostor heard, sleep and wake would come twice.
  logind.impostorPrepareForSleep(false);
  logind.prepareForSleep(true);
  logind.prepareForSleep(false);
  ASSERT_TRUE(test::pumpUntil([&] { return heard.size() >= 2; }));
  test::pumpUntil([&] { return heard.size() >= 4; }, std::chrono::seconds(2));
  EXPECT_EQ(heard, (std::vector<std::string>{"sleep", "wake"}));
  EXPECT_TRUE(onMain);
}

}  // namespace
}  // namespace quv::app
