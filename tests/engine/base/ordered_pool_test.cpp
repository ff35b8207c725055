#include "engine/base/ordered_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

namespace quv {
namespace {

using IntPool = OrderedPool<int, int>;

// Jobs of uneven length finish out of order on four threads; results come back in the order given,
// whether taken as they are ready or waited for.
TEST(OrderedPool, ResultsComeBackInTheOrderOfTheJobs) {
  std::atomic<int> running{0}, mostAtOnce{0};
  IntPool pool(4, [&](std::stop_token) -> IntPool::Work {
    return [&, rng = std::mt19937(std::hash<std::thread::id>()(std::this_thread::get_id()))](int& job) mutable {
      const int now = ++running;
      for (int seen = mostAtOnce; now > seen && !mostAtOnce.compare_exchange_weak(seen, now);) {
      }
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % 300));
      --running;
      return job * 2;
    };
  });
  std::vector<int> results;
  for (int i = 0; i < 400; ++i) {
    pool.push(i);
    while (auto done = pool.tryTake()) results.push_back(*done);
    if (pool.pending() >= 16) results.push_back(pool.take().value());
  }
  while (auto done = pool.take()) results.push_back(*done);
  ASSERT_EQ(results.size(), 400u);
  for (int i = 0; i < 400; ++i) EXPECT_EQ(results[i], 2 * i);
  EXPECT_GT(mostAtOnce.load(), 1);  // they did run side by side
  EXPECT_EQ(pool.pending(), 0u);
}

TEST(OrderedPool, WithoutThreadsOrWithOneJobTheOwnerDoesTheWork) {
  const auto owner = std::this_thread::get_id();
  for (unsigned threads : {0u, 4u}) {
    std::vector<std::thread::id> where;
    IntPool pool(threads, [&](std::stop_token) -> IntPool::Work {
      return [&](int& job) {
        where.push_back(std::this_thread::get_id());
        return job;
      };
    });
    pool.push(7);
    EXPECT_FALSE(pool.tryTake());  // nothing runs before it is taken
    EXPECT_EQ(pool.take(), 7);
    if (threads == 0) {
      pool.push(8);
      pool.push(9);
      EXPECT_EQ(pool.take(), 8);
      EXPECT_EQ(pool.take(), 9);
    }
    EXPECT_EQ(pool.take(), std::nullopt);  // no job left
    for (const auto& id : where) EXPECT_EQ(id, owner);
  }
}

// Stopping asks running jobs to end and drops those not begun; nothing waits for them.
TEST(OrderedPool, StopEndsRunningJobsAndDropsTheRest) {
  std::atomic<int> begun{0};
  IntPool pool(2, [&](std::stop_token stop) -> IntPool::Work {
    return [&, stop](int& job) {
      ++begun;
      while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return job;
    };
  });
  for (int i = 0; i < 10; ++i) pool.push(i);
  while (begun < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  pool.stop();
  std::vector<int> taken;
  while (auto done = pool.take()) taken.push_back(*done);
  EXPECT_EQ(taken, (std::vector<int>{0, 1}));  // the two that had begun, then the dropped rest
  EXPECT_EQ(begun.load(), 2);
  pool.push(11);  // refused once stopped
  EXPECT_EQ(pool.take(), std::nullopt);
}

}  // namespace
}  // namespace quv
