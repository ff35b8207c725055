// A consumer takes queued values in one go: what it has taken but not yet handed out still behaves as
// queued for ordering, moves, finished() and cancellation.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/base/channel.h"
#include "engine/base/clock.h"

namespace quv {
namespace {

// Bursts bigger and smaller than the buffer the receiver hands back, sent from another thread as 0, 1, 2, …
// and closed; every other burst goes whole when `someWhole`, the rest a value at a time.
constexpr int kBursts[] = {1, 3, 40000, 2, 17, 70000, 1, 5000};
constexpr int kBurstTotal = [] {
  int total = 0;
  for (int b : kBursts) total += b;
  return total;
}();

std::thread sendBursts(Sender<int> tx, bool someWhole) {
  return std::thread([tx = std::move(tx), someWhole] {
    int next = 0;
    bool whole = false;
    for (int b : kBursts) {
      std::vector<int> burst;
      for (int i = 0; i < b; ++i) {
        if (whole) {
          burst.push_back(next++);
        } else {
          tx.push(next++);
        }
      }
      tx.pushAll(burst);
      whole = someWhole && !whole;
      std::this_thread::yield();
    }
    tx.close();
  });
}

TEST(ChannelBatch, TakenValuesKeepOrderAcrossLaterPushesAndMoves) {
  auto [tx, rx] = makeChannel<std::string>();
  tx.push("a");
  tx.push("b");
  tx.push("c");
  EXPECT_EQ(*rx.tryPop(), "a");  // b and c are now held by the receiver
  tx.push("d");
  tx.close();
  EXPECT_FALSE(rx.finished());
  Receiver<std::string> moved = std::move(rx);
  EXPECT_EQ(*moved.pop().value, "b");
  EXPECT_EQ(*moved.tryPop(), "c");
  EXPECT_EQ(*moved.popFor(std::chrono::milliseconds(1)).value, "d");
  EXPECT_TRUE(moved.finished());
  EXPECT_EQ(moved.pop().status, PopStatus::closed);
}

TEST(ChannelBatch, CancellingDropsWhatWasAlreadyTaken) {
  auto [tx, rx] = makeChannel<std::string>();
  tx.push("a");
  tx.push("b");
  ASSERT_EQ(*rx.pop().value, "a");
  rx.cancel();
  EXPECT_TRUE(tx.cancelled());
  EXPECT_EQ(rx.pop().status, PopStatus::cancelled);
  EXPECT_FALSE(rx.tryPop());
}

TEST(ChannelBatch, MovingOntoAReceiverDropsWhatItHadTaken) {
  auto [tx1, rx1] = makeChannel<std::string>();
  auto [tx2, rx2] = makeChannel<std::string>();
  tx1.push("old1");
  tx1.push("old2");
  tx2.push("new");
  ASSERT_EQ(*rx1.pop().value, "old1");
  rx1 = std::move(rx2);
  EXPECT_TRUE(tx1.cancelled());
  EXPECT_EQ(*rx1.pop().value, "new");
  EXPECT_FALSE(rx1.tryPop());
}

TEST(ChannelBatch, AHandedOutValueIsNoLongerHeldByTheChannel) {
  auto [tx, rx] = makeChannel<std::shared_ptr<int>>();
  auto first = std::make_shared<int>(1);
  std::weak_ptr<int> watch = first;
  tx.push(std::move(first));
  tx.push(std::make_shared<int>(2));
  {
    auto out = rx.pop();
    ASSERT_TRUE(out);
  }
  EXPECT_TRUE(watch.expired());  // the second value is still held, the first one is gone
  EXPECT_EQ(**rx.pop().value, 2);
}

// Bursts bigger and smaller than the buffer the receiver hands back, from another thread, pushed a value
// at a time or whole: nothing is lost, repeated or reordered whichever buffer a value lands in.
TEST(ChannelBatch, BurstsOfAnySizeArriveInOrderFromAnotherThread) {
  auto [tx, rx] = makeChannel<int>();
  std::thread producer = sendBursts(tx, true);
  int expected = 0;
  while (auto v = rx.pop()) {
    ASSERT_EQ(*v.value, expected);
    ++expected;
  }
  producer.join();
  EXPECT_EQ(expected, kBurstTotal);
  EXPECT_EQ(rx.pop().status, PopStatus::closed);
}

TEST(ChannelBatch, PushingManyAtOnceQueuesThemAfterTheRestOrDropsThemAfterACancel) {
  auto [tx, rx] = makeChannel<std::string>();
  tx.push("a");
  std::vector<std::string> more{"b", "c"};
  EXPECT_TRUE(tx.pushAll(more));
  EXPECT_TRUE(more.empty());
  EXPECT_EQ(*rx.pop().value, "a");
  EXPECT_EQ(*rx.pop().value, "b");
  EXPECT_EQ(*rx.pop().value, "c");
  rx.cancel();
  std::vector<std::string> late{"d"};
  EXPECT_FALSE(tx.pushAll(late));
  EXPECT_TRUE(late.empty());
}

// popAll hands over everything waiting as one vector: what an earlier pop took comes first, the end and the
// error come after the values, and the room of the vector passed in goes to the producer.
TEST(ChannelBatch, TakingAllWaitingGivesHeldValuesFirstThenTheRestThenTheEnd) {
  auto [tx, rx] = makeChannel<std::string, int>();
  tx.push("a");
  tx.push("b");
  tx.push("c");
  ASSERT_EQ(*rx.tryPop(), "a");  // b and c are now held by the receiver
  tx.push("d");
  std::vector<std::string> all{"stale"};
  ASSERT_EQ(rx.popAll(all), PopStatus::value);
  EXPECT_EQ(all, (std::vector<std::string>{"b", "c"}));
  ASSERT_EQ(rx.popAll(all), PopStatus::value);
  EXPECT_EQ(all, (std::vector<std::string>{"d"}));

  std::vector<std::string> room;
  room.reserve(64);
  const std::string* given = room.data();
  tx.push("e");
  ASSERT_EQ(rx.popAll(room), PopStatus::value);
  tx.push("f");  // lands in the room handed over by the last take
  tx.push("g");
  tx.fail(7);
  ASSERT_EQ(rx.popAll(all), PopStatus::value);
  EXPECT_EQ(all, (std::vector<std::string>{"f", "g"}));
  EXPECT_EQ(all.data(), given);
  EXPECT_EQ(rx.popAll(all), PopStatus::closed);
  EXPECT_TRUE(all.empty());
  EXPECT_EQ(rx.error(), 7);
  EXPECT_TRUE(rx.finished());
}

TEST(ChannelBatch, TakingAllWaitsForAValueAndEndsOnAStopOrACancel) {
  auto [tx, rx] = makeChannel<int>();
  std::vector<int> all;
  std::stop_source stop;
  std::jthread stopper([&] {
    sleepFor(std::chrono::milliseconds(20), {});
    stop.request_stop();
  });
  EXPECT_EQ(rx.popAll(all, stop.get_token()), PopStatus::cancelled);
  EXPECT_FALSE(tx.cancelled());  // the consumer's own stop leaves the channel open
  std::jthread producer([tx = tx] {
    sleepFor(std::chrono::milliseconds(20), {});
    tx.push(1);
  });
  ASSERT_EQ(rx.popAll(all), PopStatus::value);
  EXPECT_EQ(all, std::vector<int>{1});
  // Cancelled mid-way: what is held or queued is dropped and the producer is stopped.
  tx.push(2);
  tx.push(3);
  ASSERT_EQ(*rx.pop().value, 2);
  rx.cancel();
  EXPECT_TRUE(tx.cancelled());
  EXPECT_FALSE(tx.push(4));
  EXPECT_EQ(rx.popAll(all), PopStatus::cancelled);
  EXPECT_TRUE(all.empty());
}

// Bursts of any size from another thread, taken whole with the room of each take handed back.
TEST(ChannelBatch, TakingAllKeepsOrderAcrossBurstsFromAnotherThread) {
  auto [tx, rx] = makeChannel<int>();
  std::thread producer = sendBursts(tx, false);
  int expected = 0;
  std::vector<int> all;
  while (rx.popAll(all) == PopStatus::value) {
    ASSERT_FALSE(all.empty());
    for (int v : all) ASSERT_EQ(v, expected++);
  }
  producer.join();
  EXPECT_EQ(expected, kBurstTotal);
  EXPECT_EQ(rx.popAll(all), PopStatus::closed);
}

}  // namespace
}  // namespace quv
