#include "engine/base/clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace quv {
namespace {

using namespace std::chrono_literals;

TEST(ManualClock, SleepsMoveTimeAtOnceAndAreRecorded) {
  ManualClock clock;
  const WallTime wall0 = clock.now();
  const MonoTime mono0 = clock.monotonic();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(clock.sleepFor(30s, {}));
  EXPECT_TRUE(clock.sleepFor(2min, {}));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  EXPECT_EQ(clock.now() - wall0, 150s);
  EXPECT_EQ(clock.monotonic() - mono0, 150s);
  clock.advance(5s);
  EXPECT_EQ(clock.now() - wall0, 155s);
  EXPECT_EQ(clock.sleeps(), (std::vector<Duration>{30s, 2min}));
}

TEST(ManualClock, SleepWithStopAlreadyRequestedReturnsFalseAndLeavesTime) {
  ManualClock clock;
  std::stop_source stop;
  stop.request_stop();
  const WallTime before = clock.now();
  EXPECT_FALSE(clock.sleepFor(10s, stop.get_token()));
  EXPECT_EQ(clock.now(), before);
  EXPECT_TRUE(clock.sleeps().empty());
}

TEST(SleepFor, ReturnsFalseAtOnceWhenStopped) {
  std::stop_source stop;
  stop.request_stop();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(sleepFor(1h, stop.get_token()));
  EXPECT_FALSE(Clock::system().sleepFor(1h, stop.get_token()));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 100ms);
}

TEST(SleepFor, StopDuringSleepWakesItPromptly) {
  std::stop_source stop;
  std::jthread stopper([&] {
    sleepFor(20ms, {});
    stop.request_stop();
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(sleepFor(1h, stop.get_token()));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

TEST(SleepFor, ShortSleepElapsesAndReturnsTrue) {
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(sleepFor(30ms, {}));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 30ms);
  EXPECT_TRUE(sleepFor(-5s, {}));
  EXPECT_TRUE(sleepFor(Duration::zero(), {}));
}

TEST(SleepFor, HugeDurationDoesNotOverflowIntoAnImmediateReturn) {
  std::stop_source stop;
  std::jthread stopper([&] {
    sleepFor(30ms, {});
    stop.request_stop();
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(sleepFor(Duration::max(), stop.get_token()));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 25ms);
}

}  // namespace
}  // namespace quv
