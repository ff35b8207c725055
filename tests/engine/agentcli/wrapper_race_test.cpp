#include "engine/agentcli/wrapper_race.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "engine/base/clock.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using Race = WrapperRace<int>;

TEST(WrapperRace, AnOutcomeBeforeTheWaitIsGivenAtOnce) {
  Race value;
  value.finish(7);
  EXPECT_EQ(value.wait({}, {}, {}), 7);

  Race failure;
  failure.finish(std::unexpected(WrapperError{"no CLI"}));
  EXPECT_EQ(failure.wait({}, {}, {}), std::unexpected(WrapperError{"no CLI"}));

  // Even a waiter whose stop was requested takes what is there already.
  Race stored;
  stored.finish(3);
  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(stored.wait({}, {}, stop.get_token()), 3);
}

TEST(WrapperRace, AWaiterWakesWithAnOutcomeFromAnotherThread) {
  Race race;
  std::jthread worker([&] {
    sleepFor(20ms, {});
    race.finish(5);
  });
  int late = 0;
  EXPECT_EQ(race.wait([&](int) { ++late; }, {}, {}), 5);
  worker.join();
  EXPECT_EQ(late, 0);
}

TEST(WrapperRace, ACancelledWaiterGivesUpAndALateValueGoesToLate) {
  for (const bool before : {true, false}) {
    SCOPED_TRACE(before ? "stopped before the wait" : "stopped during the wait");
    Race race;
    std::stop_source stop;
    if (before) stop.request_stop();
    std::vector<int> late;
    int cancels = 0;
    std::jthread stopper([&] {
      if (before) return;
      sleepFor(20ms, {});
      stop.request_stop();
    });
    const auto outcome = race.wait([&](int value) { late.push_back(value); }, [&] { ++cancels; }, stop.get_token());
    stopper.join();
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().isCancellation());
    EXPECT_EQ(cancels, 1);
    race.finish(9);
    EXPECT_EQ(late, std::vector<int>{9});
    race.finish(10);  // nobody takes a second outcome
    EXPECT_EQ(late, std::vector<int>{9});

    // A late error has no taker.
    Race failed;
    std::stop_source gone;
    gone.request_stop();
    ASSERT_FALSE(failed.wait([&](int value) { late.push_back(value); }, {}, gone.get_token()));
    failed.finish(std::unexpected(WrapperError{"no CLI"}));
    EXPECT_EQ(late, std::vector<int>{9});
  }
}

// A finish and a stop in random order and timing: the waiter returns once, and the value is taken exactly once, by the
// waiter or by `late`. `late` calls back into the race, which would deadlock if it ran under the race's lock.
TEST(WrapperRace, EveryInterleavingTakesTheValueExactlyOnce) {
  std::mt19937 random(38);
  int cancelledWaits = 0;
  int valueWaits = 0;
  for (int round = 0; round < 10000; ++round) {
    auto race = std::make_shared<Race>();
    std::stop_source stop;
    std::atomic<int> late{0};
    std::atomic<int> cancels{0};
    auto spin = [](unsigned n) {
      for (unsigned i = 0; i < n; ++i) std::atomic_signal_fence(std::memory_order_seq_cst);
      if (n % 3 == 0) std::this_thread::yield();
    };
    const unsigned spinFinish = random() % 300;
    const unsigned spinStop = random() % 300;
    std::jthread finisher([&, race] {
      spin(spinFinish);
      race->finish(1);
    });
    std::jthread stopper([&] {
      spin(spinStop);
      stop.request_stop();
    });
    const auto outcome = race->wait(
        [&, race](int value) {
          race->finish(value + 1);  // a second outcome: ignored
          ++late;
        },
        [&] { ++cancels; }, stop.get_token());
    finisher.join();
    stopper.join();
    if (outcome) {
      ++valueWaits;
      ASSERT_EQ(*outcome, 1) << round;
      ASSERT_EQ(late.load(), 0) << round;
      ASSERT_LE(cancels.load(), 1) << round;
    } else {
      ++cancelledWaits;
      ASSERT_TRUE(outcome.error().isCancellation()) << round;
      ASSERT_EQ(late.load(), 1) << round;
      ASSERT_EQ(cancels.load(), 1) << round;
    }
  }
  // Both ends were reached, so the rounds did interleave.
  EXPECT_GT(cancelledWaits, 0);
  EXPECT_GT(valueWaits, 0);
}

}  // namespace
}  // namespace quv
