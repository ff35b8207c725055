#include "engine/base/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "engine/base/clock.h"
#include "support/late_sleeper.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// Waits (briefly, in real time) until `done` holds.
template <class Pred>
bool eventually(Pred done, std::chrono::milliseconds limit = 2000ms) {
  const auto deadline = Steady::now() + limit;
  while (!done()) {
    if (Steady::now() > deadline) return false;
    sleepFor(1ms, {});
  }
  return true;
}

TEST(TimerService, WorkIsDueAtItsTimeEvenWhenTimeMovedBeforeTheTimerSlept) {
  LateSleeper clock(10s);
  TimerService timers(clock);
  std::atomic<bool> ran{false};
  timers.after(10s, [&] { ran = true; });
  EXPECT_TRUE(eventually([&] { return ran.load(); }));
}

TEST(TimerService, RunsDelayedWorkOnceInDueOrder) {
  TimerService timers;
  std::mutex m;
  std::vector<int> order;
  auto note = [&](int n) {
    return [&, n] {
      std::lock_guard g(m);
      order.push_back(n);
    };
  };
  const auto started = Steady::now();
  const auto first = timers.after(100ms, note(3));
  timers.after(40ms, note(1));
  timers.after(70ms, note(2));
  timers.after(-1s, note(0));
  EXPECT_NE(first, 0u);
  ASSERT_TRUE(eventually([&] {
    std::lock_guard g(m);
    return order.size() == 4;
  }));
  EXPECT_GE(Steady::now() - started, 100ms);
  sleepFor(30ms, {});
  std::lock_guard g(m);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(TimerService, RepeatsUntilCancelledAndNothingRunsAfterCancelReturns) {
  TimerService timers;
  std::atomic<int> runs{0};
  const auto id = timers.every(5ms, [&] { ++runs; });
  ASSERT_TRUE(eventually([&] { return runs >= 3; }));
  timers.cancel(id);
  const int atCancel = runs;
  sleepFor(30ms, {});
  EXPECT_EQ(runs, atCancel);
  timers.cancel(id);      // again: ignored
  timers.cancel(999999);  // unknown: ignored
}

TEST(TimerService, CancelWaitsForTheRunningCallback) {
  TimerService timers;
  std::atomic<bool> entered{false};
  std::atomic<bool> finished{false};
  const auto id = timers.after(0ms, [&] {
    entered = true;
    sleepFor(60ms, {});
    finished = true;
  });
  ASSERT_TRUE(eventually([&] { return entered.load(); }));
  timers.cancel(id);
  EXPECT_TRUE(finished);
}

TEST(TimerService, CallbackMayCancelItselfAndOthers) {
  TimerService timers;
  std::atomic<int> runs{0};
  std::atomic<bool> otherRan{false};
  const auto scheduled = Steady::now();
  const auto other = timers.after(300ms, [&] { otherRan = true; });
  TimerService::Id self = 0;
  std::atomic<bool> idSet{false};
  self = timers.every(5ms, [&] {
    if (!idSet) return;
    if (++runs == 3) {
      timers.cancel(self);
      timers.cancel(other);
    }
  });
  idSet = true;
  ASSERT_TRUE(eventually([&] { return runs == 3; }));
  if (Steady::now() - scheduled >= 300ms) GTEST_SKIP() << "machine too slow to tell whether the cancel worked";
  sleepFor(300ms - (Steady::now() - scheduled) + 50ms, {});
  EXPECT_EQ(runs, 3);
  EXPECT_FALSE(otherRan);
}

TEST(TimerService, DestructionDropsPendingWorkWithoutWaitingForIt) {
  std::atomic<bool> ran{false};
  const auto started = Steady::now();
  {
    TimerService timers;
    timers.after(1h, [&] { ran = true; });
    timers.every(Steady::duration::max(), [&] { ran = true; });
  }
  EXPECT_LT(Steady::now() - started, 1s);
  EXPECT_FALSE(ran);
}

TEST(TimerService, SharedServiceRunsWork) {
  EXPECT_EQ(&TimerService::shared(), &TimerService::shared());
  std::atomic<bool> ran{false};
  TimerService::shared().after(1ms, [&] { ran = true; });
  EXPECT_TRUE(eventually([&] { return ran.load(); }));
}

}  // namespace
}  // namespace quv
