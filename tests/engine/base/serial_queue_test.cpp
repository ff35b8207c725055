#include "engine/base/serial_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/base/clock.h"

namespace quv {
namespace {

using namespace std::chrono_literals;

// A scheduler that only records: the test reads the delays and fires the work by hand.
struct HandScheduler {
  struct Pending {
    std::chrono::nanoseconds delay;
    SerialQueue::Work fire;
  };
  std::mutex lock;
  std::vector<Pending> pending;

  SerialQueue::Scheduler scheduler() {
    return [this](std::chrono::nanoseconds delay, SerialQueue::Work fire) {
      std::lock_guard g(lock);
      pending.push_back({delay, std::move(fire)});
    };
  }
  std::vector<std::chrono::nanoseconds> delays() {
    std::lock_guard g(lock);
    std::vector<std::chrono::nanoseconds> out;
    for (const auto& p : pending) out.push_back(p.delay);
    return out;
  }
  void fire(std::size_t i) {
    SerialQueue::Work work;
    {
      std::lock_guard g(lock);
      work = pending.at(i).fire;
    }
    work();
  }
};

// Work that holds the queue until the test opens it, so that what is queued behind it waits.
struct Gate {
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
  SerialQueue::Work holder() {
    return [f = opened] { f.wait(); };
  }
};

TEST(SerialQueue, RunsWorkFromManyThreadsOneAtATimeInEachSendersOrder) {
  SerialQueue queue("quv.test.queue");
  constexpr int threads = 4, each = 500;
  std::vector<std::pair<int, int>> seen;  // touched on the queue only
  std::atomic<int> running{0}, overlaps{0}, offQueue{0};
  {
    std::vector<std::jthread> senders;
    for (int t = 0; t < threads; ++t) {
      senders.emplace_back([&, t] {
        for (int i = 0; i < each; ++i) {
          queue.async([&, t, i] {
            if (running.fetch_add(1) != 0) ++overlaps;
            if (!queue.onQueue()) ++offQueue;
            seen.emplace_back(t, i);
            running.fetch_sub(1);
          });
        }
      });
    }
  }
  queue.sync([] {});
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(offQueue.load(), 0);
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(threads * each));
  std::vector<int> last(threads, -1);
  for (auto [t, i] : seen) {
    EXPECT_EQ(i, last[t] + 1) << "sender " << t;
    last[t] = i;
  }
  EXPECT_FALSE(queue.onQueue());
  EXPECT_EQ(queue.name(), "quv.test.queue");
}

TEST(SerialQueue, SyncGivesResultsAndErrorsAndRunsInlineOnTheQueue) {
  SerialQueue queue("quv.test.sync");
  EXPECT_EQ(queue.sync([] { return 42; }), 42);
  EXPECT_THROW(queue.sync([]() -> int { throw std::runtime_error("boom"); }), std::runtime_error);

  // An inner sync on the queue runs at once instead of waiting behind the work that called it.
  std::vector<std::string> order;
  queue.sync([&] {
    queue.async([&] { order.push_back("queued later"); });
    order.push_back(queue.sync([] { return std::string("inner"); }));
    order.push_back("outer");
  });
  queue.sync([] {});
  EXPECT_THAT(order, testing::ElementsAre("inner", "outer", "queued later"));

  // Work that throws does not stop the queue.
  queue.async([] { throw std::runtime_error("dropped"); });
  EXPECT_EQ(queue.sync([] { return 7; }), 7);
}

TEST(SerialQueue, DelayedWorkWaitsForItsSchedulerAndThenQueuesBehindTheRest) {
  HandScheduler hand;
  SerialQueue queue("quv.test.after", hand.scheduler());
  std::vector<std::string> order;
  queue.after(250ms, [&] { order.push_back("late"); });
  queue.after(1s, [&] { order.push_back("later"); });
  queue.async([&] { order.push_back("now"); });
  queue.sync([] {});
  EXPECT_THAT(hand.delays(), testing::ElementsAre(250ms, 1s));
  EXPECT_THAT(order, testing::ElementsAre("now"));

  hand.fire(1);
  hand.fire(0);
  hand.fire(0);  // a second fire of the same work runs nothing
  queue.sync([] {});
  EXPECT_THAT(order, testing::ElementsAre("now", "later", "late"));
}

TEST(SerialQueue, DelayedWorkRunsOnTheSharedTimersByDefault) {
  SerialQueue queue("quv.test.timer");
  std::promise<bool> ran;
  auto done = ran.get_future();
  queue.after(5ms, [&] { ran.set_value(queue.onQueue()); });
  ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(done.get());
}

TEST(SerialQueue, DestructionRunsQueuedWorkAndDropsDelayedWork) {
  HandScheduler hand;
  std::atomic<int> ran{0};
  bool delayedRan = false;
  Gate gate;
  {
    // Opens the gate while the queue below is already being destroyed with its work still pending.
    std::jthread opener([&] {
      sleepFor(50ms, {});
      gate.open.set_value();
    });
    SerialQueue queue("quv.test.end", hand.scheduler());
    queue.async(gate.holder());
    for (int i = 0; i < 100; ++i) queue.async([&] { ++ran; });
    queue.async([&] { queue.async([&] { ++ran; }); });  // queued while draining: runs too
    queue.after(10ms, [&] { delayedRan = true; });
  }
  EXPECT_EQ(ran.load(), 101);
  hand.fire(0);  // the queue is gone: the late fire does nothing
  EXPECT_FALSE(delayedRan);
}

TEST(SerialQueue, MayBeDestroyedByItsOwnWork) {
  std::promise<void> finished;
  auto done = finished.get_future();
  Gate gate;
  auto* queue = new SerialQueue("quv.test.self");
  queue->async(gate.holder());
  queue->async([queue] { delete queue; });
  queue->async([&] { finished.set_value(); });
  gate.open.set_value();
  EXPECT_EQ(done.wait_for(5s), std::future_status::ready);
}

}  // namespace
}  // namespace quv
