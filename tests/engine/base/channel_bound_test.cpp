// A bounded channel never holds more than its bound: a producer waits for the consumer to take values, or
// one that must not block holds back until its room waker is called.
#include <gtest/gtest.h>

#include <atomic>
#include <stop_token>
#include <thread>
#include <vector>

#include "engine/base/channel.h"

namespace quv {
namespace {

// Polls a condition another thread brings about (a handshake, not a time-out).
bool waitUntil(const std::function<bool()>& condition) {
  for (int i = 0; i < 10'000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

TEST(ChannelBound, ProducersWaitForRoomAndEveryValueArrivesInOrder) {
  constexpr std::size_t bound = 4;
  constexpr int total = 5000;
  for (bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "pushAll" : "push");
    auto [tx, rx] = makeChannel<int>(bound);
    std::thread producer([tx = std::move(tx), whole] {
      std::vector<int> burst;
      for (int i = 0; i < total; ++i) {
        if (!whole) {
          tx.push(i);
          continue;
        }
        burst.push_back(i);
        if (burst.size() == 7) tx.pushAll(burst);  // bigger than the bound: it goes in as room is made
      }
      tx.pushAll(burst);
      tx.close();
    });
    // The producer fills the channel and waits there until values are taken.
    ASSERT_TRUE(waitUntil([&] { return rx.queued() == bound; }));
    std::vector<int> got;
    for (;;) {
      EXPECT_LE(rx.queued(), bound);
      auto next = rx.pop();
      if (!next) break;
      got.push_back(*next.value);
    }
    producer.join();
    ASSERT_EQ(got.size(), static_cast<std::size_t>(total));
    for (int i = 0; i < total; ++i) ASSERT_EQ(got[static_cast<std::size_t>(i)], i);
  }
}

TEST(ChannelBound, AWaitingProducerStopsOnItsStopTokenOrACancel) {
  for (bool cancel : {false, true}) {
    auto [tx, rx] = makeChannel<int>(1);
    ASSERT_TRUE(tx.push(1));
    std::stop_source stop;
    std::atomic<int> result{-1};
    std::thread producer([&, tx = tx] { result = tx.push(2, stop.get_token()) ? 1 : 0; });
    ASSERT_TRUE(waitUntil([&] { return rx.queued() == 1; }));
    if (cancel) {
      rx.cancel();
    } else {
      stop.request_stop();
    }
    producer.join();
    EXPECT_EQ(result, 0);
    if (!cancel) EXPECT_EQ(rx.queued(), 1u);
  }
}

TEST(ChannelBound, AProducerThatHoldsBackIsCalledOnceWhenValuesAreTaken) {
  auto [tx, rx] = makeChannel<int>(2);
  int resumed = 0;
  EXPECT_FALSE(tx.holdBack([&] { ++resumed; }));  // room: nothing is armed
  ASSERT_TRUE(tx.pushOver(1));
  ASSERT_TRUE(tx.pushOver(2));
  ASSERT_TRUE(tx.pushOver(3));  // past the bound, without waiting
  EXPECT_EQ(rx.queued(), 3u);
  EXPECT_TRUE(tx.holdBack([&] { ++resumed; }));
  ASSERT_TRUE(rx.pop());
  EXPECT_EQ(resumed, 1);
  ASSERT_TRUE(rx.pop());
  ASSERT_TRUE(rx.pop());
  EXPECT_EQ(resumed, 1);
  // A cancel lets a producer that holds back go on too, to find the channel cancelled.
  ASSERT_TRUE(tx.pushOver(4));
  ASSERT_TRUE(tx.pushOver(5));
  EXPECT_TRUE(tx.holdBack([&] { ++resumed; }));
  rx.cancel();
  EXPECT_EQ(resumed, 2);
  EXPECT_FALSE(tx.holdBack([&] { ++resumed; }));
}

}  // namespace
}  // namespace quv
