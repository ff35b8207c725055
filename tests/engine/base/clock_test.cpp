/*
 * Checks a manual clock, whose time moves only when a test makes it, and the real sleeps on the
 * steady clock. By default a manual sleep passes at once by moving the clock's own time; in
 * waiting mode it blocks until advance() reaches its deadline. Waiting tests therefore start a
 * thread, call waitForSleeps() until the sleep is registered, and only then advance, which returns
 * how many sleeps it ended. A sleep returns true when it runs its course and false when a stop
 * ends it.
 */
#include "engine/base/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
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
  // The 5 s advance moved time but is not listed, since only sleeps are recorded.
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

TEST(ManualClock, WaitingSleepsEndOnlyWhenTimeReachesThem) {
  ManualClock clock(ManualClock::Sleeps::wait);
  const WallTime wall0 = clock.now();
  std::atomic<int> woke{0};
  // Each outcome adds a different amount: 1 and 10 for sleeps that ran out, 100 for one that was
  // stopped. A total of 11 shows that both ended normally.
  std::jthread shortSleeper([&] { woke += clock.sleepFor(10s, {}) ? 1 : 100; });
  // Without this, advance() could run before the sleep is registered, and its 10 s would then
  // count from a later time.
  ASSERT_TRUE(clock.waitForSleeps(1));
  std::jthread longSleeper([&] { woke += clock.sleepFor(30s, {}) ? 10 : 100; });
  ASSERT_TRUE(clock.waitForSleeps(2));

  EXPECT_EQ(clock.advance(9s), 0);
  EXPECT_EQ(woke, 0);
  EXPECT_EQ(clock.advance(1s), 1);
  shortSleeper.join();
  EXPECT_EQ(woke, 1);
  // The clock goes from 10 s to 35 s, past the long sleep's end at 30 s, so one sleep ends
  // although no step lands exactly on it.
  EXPECT_EQ(clock.advance(25s), 1);
  longSleeper.join();
  EXPECT_EQ(woke, 11);
  EXPECT_EQ(clock.now() - wall0, 35s);  // a waiting sleep moves no time by itself
  EXPECT_EQ(clock.elapsed(), 35s);
  EXPECT_EQ(clock.sleeps(), (std::vector<Duration>{10s, 30s}));
  EXPECT_EQ(clock.sleepCalls(), 2u);
  EXPECT_TRUE(clock.sleepFor(0s, {}));  // nothing to wait for
}

TEST(ManualClock, WaitingSleepEndsFalseOnStopAndWaitForSleepsGivesUp) {
  ManualClock clock(ManualClock::Sleeps::wait);
  EXPECT_FALSE(clock.waitForSleeps(1, 20ms));
  std::stop_source stop;
  std::atomic<int> answer{-1};
  std::jthread sleeper([&] { answer = clock.sleepFor(1h, stop.get_token()) ? 1 : 0; });
  ASSERT_TRUE(clock.waitForSleeps(1));
  stop.request_stop();
  sleeper.join();
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(clock.elapsed(), 0s);
  // A stopped sleep is no longer registered, so passing its old deadline ends nothing.
  EXPECT_EQ(clock.advance(1h), 0);
  EXPECT_FALSE(clock.waitForSleeps(1, 20ms));  // none is waiting any more
}

TEST(ManualClock, SleepUntilEndsAtItsDeadlineWhateverMovedBeforeIt) {
  {
    ManualClock clock;  // passing sleeps move time to the deadline, never back
    const MonoTime start = clock.monotonic();
    EXPECT_TRUE(clock.sleepUntil(start + 30s, {}));
    EXPECT_EQ(clock.monotonic(), start + 30s);
    EXPECT_TRUE(clock.sleepUntil(start + 10s, {}));
    EXPECT_EQ(clock.monotonic(), start + 30s);
    // The second deadline had already passed, so it is recorded as a sleep of zero length.
    EXPECT_EQ(clock.sleeps(), (std::vector<Duration>{30s, 0s}));
  }
  ManualClock clock(ManualClock::Sleeps::wait);
  const MonoTime deadline = clock.monotonic() + 10s;
  clock.advance(4s);  // time moves between reading it and starting the sleep
  std::atomic<int> woke{0};
  std::jthread sleeper([&] { woke = clock.sleepUntil(deadline, {}) ? 1 : 100; });
  ASSERT_TRUE(clock.waitForSleeps(1));
  // Of the 10 s, 4 are gone before the sleep starts, leaving 6: advancing by 5 ends nothing and 1
  // more ends it.
  EXPECT_EQ(clock.advance(5s), 0);
  EXPECT_EQ(clock.advance(1s), 1);
  sleeper.join();
  EXPECT_EQ(woke, 1);
  EXPECT_EQ(clock.sleeps(), (std::vector<Duration>{6s}));
  EXPECT_TRUE(clock.sleepUntil(deadline - 1s, {}));  // already past: no wait
}

TEST(DurationFromSeconds, ClampsToTheSleepRange) {
  EXPECT_EQ(durationFromSeconds(1.5), 1500ms);
  EXPECT_EQ(durationFromSeconds(0), 0s);
  EXPECT_EQ(durationFromSeconds(-3), 0s);
  // NaN compares false with every number, and a double beyond an integer's range has no defined
  // conversion, so both must be caught before any conversion to ticks.
  EXPECT_EQ(durationFromSeconds(std::nan("")), 0s);
  EXPECT_EQ(durationFromSeconds(1e300), longestSleep);
  EXPECT_EQ(durationFromSeconds(HUGE_VAL), longestSleep);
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
  EXPECT_TRUE(sleepUntil(std::chrono::steady_clock::now() - 1s, {}));
  const auto deadline = std::chrono::steady_clock::now() + 20ms;
  EXPECT_TRUE(sleepUntil(deadline, {}));
  EXPECT_GE(std::chrono::steady_clock::now(), deadline);
}

TEST(SleepFor, HugeDurationDoesNotOverflowIntoAnImmediateReturn) {
  std::stop_source stop;
  const auto started = std::chrono::steady_clock::now();  // before the stopper starts its 30 ms
  std::jthread stopper([&] {
    sleepFor(30ms, {});
    stop.request_stop();
  });
  // Adding the largest duration to the current time would overflow the tick count, and a deadline
  // in the past would return at once. The sleep has to last until the stop at about 30 ms; the 25
  // ms bound leaves some slack.
  EXPECT_FALSE(sleepFor(Duration::max(), stop.get_token()));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 25ms);
}

}  // namespace
}  // namespace quv
