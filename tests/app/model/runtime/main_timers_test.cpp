/*
 * Runs timers against a hand-moved clock, so no test waits in real time for an interval to pass.
 * Two threads take part: the timer thread sleeps on the clock and posts what came due, and the
 * callbacks run when the main loop turns. The tests therefore first wait for a sleep, then move
 * the clock, then pump the loop.
 */
#include "app/model/runtime/main_timers.h"

#include <gtest/gtest.h>

#include <QtCore/QObject>

#include <chrono>
#include <memory>

#include "app/model/runtime/main_thread.h"
#include "support/app/event_loop.h"

namespace quv::app {
namespace {

using namespace std::chrono_literals;
using test::pumpUntil;

struct TimerRig {
  ManualClock clock{ManualClock::Sleeps::wait};
  // Built from the clock, so it is declared after it and destroyed before it.
  MainTimers timers{clock};
  // Moves the clock and waits until the timer thread sleeps again (so what came due is posted by then); some
  // later timer must be pending.
  void advance(std::chrono::nanoseconds d) {
    // Read before the clock moves: the timer thread may wake and sleep again at once, and a count
    // taken later would include that sleep and wait for one more.
    const auto before = clock.sleepCalls();
    clock.advance(d);
    clock.waitForSleeps(before + 1);
  }
};

TEST(MainTimers, ASingleShotFiresOnceOnTheMainThreadWhenTheClockGetsThere) {
  TimerRig rig;
  int fired = 0;
  bool onMain = false;
  auto timer = rig.timers.after(30s, nullptr, [&] {
    ++fired;
    onMain = isMainThread();
  });
  ASSERT_TRUE(rig.clock.waitForSleeps(1));
  rig.clock.advance(29s);
  test::pumpTurns(3);
  EXPECT_EQ(fired, 0);
  rig.clock.advance(1s);
  ASSERT_TRUE(pumpUntil([&] { return fired == 1; }));
  EXPECT_TRUE(onMain);
  EXPECT_FALSE(timer.active());
}

TEST(MainTimers, ARepeatingTimerFiresEachIntervalUntilStopped) {
  TimerRig rig;
  int fired = 0;
  auto timer = rig.timers.every(10s, nullptr, [&] { ++fired; });
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(rig.clock.waitForSleeps(static_cast<std::uint64_t>(i)));
    rig.clock.advance(10s);
    ASSERT_TRUE(pumpUntil([&] { return fired == i; }));
  }
  timer.stop();
  rig.clock.advance(30s);
  test::pumpTurns(3);
  EXPECT_EQ(fired, 3);
}

TEST(MainTimers, AFiringAlreadyQueuedIsDroppedWhenTheTimerOrItsContextGoesFirst) {
  TimerRig rig;
  int fired = 0;
  auto stopped = rig.timers.after(1s, nullptr, [&] { ++fired; });
  auto context = std::make_unique<QObject>();
  auto orphaned = rig.timers.after(1s, context.get(), [&] { ++fired; });
  // Still pending after one second, so the timer thread has something to sleep for and advance()
  // can return.
  auto later = rig.timers.after(1h, nullptr, [] {});
  ASSERT_TRUE(rig.clock.waitForSleeps(1));
  rig.advance(1s);  // both firings are posted now, none has run
  stopped.stop();
  context.reset();
  test::pumpTurns(3);
  EXPECT_EQ(fired, 0);
}

}  // namespace
}  // namespace quv::app
