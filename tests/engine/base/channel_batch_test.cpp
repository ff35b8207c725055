// A consumer takes queued values in one go: what it has taken but not yet handed out still behaves as
// queued for ordering, moves, finished() and cancellation.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/base/channel.h"

namespace quv {
namespace {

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
  constexpr int bursts[] = {1, 3, 40000, 2, 17, 70000, 1, 5000};
  int total = 0;
  for (int b : bursts) total += b;
  std::thread producer([tx = tx, &bursts] {
    int next = 0;
    bool whole = false;
    for (int b : bursts) {
      std::vector<int> burst;
      for (int i = 0; i < b; ++i) {
        if (whole) {
          burst.push_back(next++);
        } else {
          tx.push(next++);
        }
      }
      tx.pushAll(burst);
      whole = !whole;
      std::this_thread::yield();
    }
    tx.close();
  });
  int expected = 0;
  while (auto v = rx.pop()) {
    ASSERT_EQ(*v.value, expected);
    ++expected;
  }
  producer.join();
  EXPECT_EQ(expected, total);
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

}  // namespace
}  // namespace quv
