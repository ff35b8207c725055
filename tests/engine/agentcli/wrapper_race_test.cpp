#include "engine/agentcli/wrapper_race.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <optional>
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
// waiter or by `late`. `late` calls back into the race, which would deadlock if it ran under the race's lock. Two
// threads serve every round; barriers start and end the rounds together.
TEST(WrapperRace, EveryInterleavingTakesTheValueExactlyOnce) {
  constexpr int rounds = 10000;
  std::mt19937 random(38);
  std::vector<std::pair<unsigned, unsigned>> spins(rounds);
  for (auto& spin : spins) spin = {random() % 300, random() % 300};
  auto spin = [](unsigned n) {
    for (unsigned i = 0; i < n; ++i) std::atomic_signal_fence(std::memory_order_seq_cst);
    if (n % 3 == 0) std::this_thread::yield();
  };

  std::shared_ptr<Race> race;
  std::optional<std::stop_source> stop;
  std::barrier sync(3);
  std::jthread finisher([&] {
    for (int round = 0; round < rounds; ++round) {
      sync.arrive_and_wait();
      spin(spins[round].first);
      race->finish(1);
      sync.arrive_and_wait();
    }
  });
  std::jthread stopper([&] {
    for (int round = 0; round < rounds; ++round) {
      sync.arrive_and_wait();
      spin(spins[round].second);
      stop->request_stop();
      sync.arrive_and_wait();
    }
  });

  int cancelledWaits = 0;
  int valueWaits = 0;
  for (int round = 0; round < rounds; ++round) {
    race = std::make_shared<Race>();
    stop.emplace();
    std::atomic<int> late{0};
    std::atomic<int> cancels{0};
    Race* current = race.get();
    sync.arrive_and_wait();
    const auto outcome = race->wait(
        [&, current](int value) {
          current->finish(value + 1);  // a second outcome: ignored
          ++late;
        },
        [&] { ++cancels; }, stop->get_token());
    sync.arrive_and_wait();  // every round runs to its end: the two threads wait for it
    if (outcome) {
      ++valueWaits;
      EXPECT_EQ(*outcome, 1) << round;
      EXPECT_EQ(late.load(), 0) << round;
      EXPECT_LE(cancels.load(), 1) << round;
    } else {
      ++cancelledWaits;
      EXPECT_TRUE(outcome.error().isCancellation()) << round;
      EXPECT_EQ(late.load(), 1) << round;
      EXPECT_EQ(cancels.load(), 1) << round;
    }
  }
  // Both ends were reached, so the rounds did interleave.
  EXPECT_GT(cancelledWaits, 0);
  EXPECT_GT(valueWaits, 0);
}

}  // namespace
}  // namespace quv
