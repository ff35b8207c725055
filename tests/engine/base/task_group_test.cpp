#include "engine/base/task_group.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <vector>

namespace quv {
namespace {

// Results come back as the children finish, not as they were started, and the group refuses a child
// beyond its limit until a result was taken.
TEST(TaskGroup, ResultsInCompletionOrderWithinTheLimit) {
  TaskGroup<int> group(2, {});
  std::latch second(1);
  EXPECT_TRUE(group.start([&](std::stop_token) {
    second.wait();
    return 1;
  }));
  EXPECT_TRUE(group.start([&](std::stop_token) { return 2; }));
  EXPECT_FALSE(group.start([](std::stop_token) { return 3; }));
  EXPECT_EQ(group.next(), 2);
  second.count_down();
  EXPECT_TRUE(group.start([](std::stop_token) { return 3; }));
  std::vector<int> rest{*group.next(), *group.next()};
  std::ranges::sort(rest);
  EXPECT_EQ(rest, (std::vector<int>{1, 3}));
  EXPECT_EQ(group.next(), std::nullopt);
}

// The caller's stop reaches children already running and those started later; the group's own stop too.
TEST(TaskGroup, StopsChainFromTheCaller) {
  std::stop_source caller;
  TaskGroup<bool> group(4, caller.get_token());
  std::atomic<int> waiting{0};
  for (int i = 0; i < 3; ++i) {
    group.start([&](std::stop_token stop) {
      ++waiting;
      while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return true;
    });
  }
  while (waiting < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  caller.request_stop();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(group.next(), true);
  EXPECT_TRUE(group.stopped());
  group.start([](std::stop_token stop) { return stop.stop_requested(); });
  EXPECT_EQ(group.next(), true);

  TaskGroup<bool> own(1, {});
  own.stop();
  own.start([](std::stop_token stop) { return stop.stop_requested(); });
  EXPECT_EQ(own.next(), true);
}

// Children still running when the group goes are joined, their results dropped.
TEST(TaskGroup, JoinsAtScopeEnd) {
  std::atomic<int> finished{0};
  {
    TaskGroup<int> group(3, {});
    for (int i = 0; i < 3; ++i) {
      group.start([&](std::stop_token) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ++finished;
        return 0;
      });
    }
  }
  EXPECT_EQ(finished, 3);
}

}  // namespace
}  // namespace quv
