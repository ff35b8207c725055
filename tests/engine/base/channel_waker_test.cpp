// A consumer that never blocks (an event loop): it takes what is there with popAllNow() and, before it goes
// idle, arms a waker that the next push or end calls once.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/base/channel.h"

namespace quv {
namespace {

TEST(ChannelWaker, TakingWithoutWaitingGivesHeldValuesFirstThenTheRestThenTheEnd) {
  auto [tx, rx] = makeChannel<int, std::string>();
  std::vector<int> into{99};
  EXPECT_EQ(rx.popAllNow(into), PopStatus::timedOut);
  EXPECT_EQ(into, std::vector<int>{99});  // left as it was
  tx.push(1);
  tx.push(2);
  ASSERT_EQ(rx.pop().value, 1);  // 2 is taken, not handed out
  tx.push(3);
  EXPECT_EQ(rx.popAllNow(into), PopStatus::value);
  EXPECT_EQ(into, std::vector<int>{2});
  EXPECT_EQ(rx.popAllNow(into), PopStatus::value);
  EXPECT_EQ(into, std::vector<int>{3});
  tx.fail("gone");
  EXPECT_EQ(rx.popAllNow(into), PopStatus::closed);
  EXPECT_EQ(rx.error(), std::optional<std::string>("gone"));
  auto [tx2, rx2] = makeChannel<int>();
  rx2.cancel();
  EXPECT_EQ(rx2.popAllNow(into), PopStatus::cancelled);
}

TEST(ChannelWaker, AnArmedWakerIsCalledOnceByTheNextPushOrEnd) {
  const struct {
    const char* name;
    std::function<void(Sender<int>&)> then;
  } cases[] = {
      {"push", [](Sender<int>& tx) { tx.push(1); }},
      {"push many", [](Sender<int>& tx) {
         std::vector<int> some{1, 2};
         tx.pushAll(some);
       }},
      {"close", [](Sender<int>& tx) { tx.close(); }},
      {"fail", [](Sender<int>& tx) { tx.fail({}); }},
      {"every sender dropped", [](Sender<int>& tx) { tx = Sender<int>(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [tx, rx] = makeChannel<int>();
    int calls = 0;
    rx.setWaker([&] { ++calls; });
    tx.push(0);
    EXPECT_EQ(calls, 0);  // not armed
    EXPECT_FALSE(rx.armWaker());  // a value is there: nothing to wait for
    std::vector<int> into;
    ASSERT_EQ(rx.popAllNow(into), PopStatus::value);
    ASSERT_TRUE(rx.armWaker());
    c.then(tx);
    EXPECT_EQ(calls, 1);
    if (tx) tx.push(5);  // disarmed by the first
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(rx.armWaker());
  }
}

TEST(ChannelWaker, ACancelledChannelCallsNoWaker) {
  auto [tx, rx] = makeChannel<int>();
  int calls = 0;
  rx.setWaker([&] { ++calls; });
  ASSERT_TRUE(rx.armWaker());
  rx.cancel();
  EXPECT_FALSE(tx.push(1));
  tx.close();
  EXPECT_EQ(calls, 0);
}

// The consumer sleeps only on its own flag, which the waker sets: every value of bursts from another thread
// arrives in order, then the end, with no wake-up lost between a look and the arming.
TEST(ChannelWaker, AConsumerThatSleepsOnItsWakerMissesNothing) {
  auto [tx, rx] = makeChannel<int>();
  std::mutex m;
  std::condition_variable cv;
  bool woken = false;
  rx.setWaker([&] {
    std::lock_guard g(m);
    woken = true;
    cv.notify_all();
  });
  constexpr int total = 200'000;
  std::thread producer([tx = std::move(tx)] {
    // Blocks of growing size, every other one pushed whole, the rest a value at a time.
    int next = 0;
    for (int block = 1; next < total; ++block) {
      std::vector<int> burst;
      for (int i = 0; i < block && next < total; ++i) {
        if (block % 2 == 0) {
          burst.push_back(next++);
        } else {
          tx.push(next++);
        }
      }
      tx.pushAll(burst);
      if (block % 8 == 0) std::this_thread::yield();
    }
    tx.close();
  });
  std::vector<int> got;
  std::vector<int> into;
  bool ended = false;
  while (!ended) {
    const PopStatus status = rx.popAllNow(into);
    if (status == PopStatus::value) {
      got.insert(got.end(), into.begin(), into.end());
      continue;
    }
    if (status != PopStatus::timedOut) {
      ended = true;
      continue;
    }
    if (!rx.armWaker()) continue;
    std::unique_lock g(m);
    cv.wait(g, [&] { return woken; });
    woken = false;
  }
  producer.join();
  ASSERT_EQ(got.size(), static_cast<std::size_t>(total));
  for (int i = 0; i < total; ++i) ASSERT_EQ(got[i], i);
}

}  // namespace
}  // namespace quv
