// The timers that count time asleep, which the updater's recheck runs on: the timerfd over the boot-time clock
// fires on the main thread again and again and stops with its handle or its context; the clock-driven ones
// follow the manual clock.
#include "app/model/runtime/boot_timers.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/app/event_loop.h"
#include "support/app/test_env.h"

namespace quv::test {
namespace {

using namespace std::chrono_literals;

TEST(BootTimers, TheBootClockTimerRepeatsUntilItsHandleOrContextGoes) {
  auto t = makeTestEnv();
  app::TimerfdBootTimers timers(*t->env.timers);
  int fired = 0;
  auto context = std::make_unique<QObject>();
  auto timer = timers.every(5ms, context.get(), [&] { ++fired; });
  ASSERT_TRUE(pumpUntil([&] { return fired >= 3; }));
  // Gone context: the firings run nothing.
  context.reset();
  const int before = fired;
  pumpTurns(20);
  EXPECT_EQ(fired, before);
  timer.reset();
}

TEST(BootTimers, TheClockTimerFiresOncePerIntervalOfTheClock) {
  auto t = makeTestEnv();
  app::ClockBootTimers timers(*t->env.timers);
  int fired = 0;
  QObject context;
  auto timer = timers.every(6h, &context, [&] { ++fired; });
  t->clock->advance(6h - 1s);
  pumpTurns(5);
  EXPECT_EQ(fired, 0);
  t->clock->advance(1s);
  ASSERT_TRUE(pumpUntil([&] { return fired == 1; }));
  timer.reset();
  t->clock->advance(6h);
  pumpTurns(5);
  EXPECT_EQ(fired, 1);
}

}  // namespace
}  // namespace quv::test
