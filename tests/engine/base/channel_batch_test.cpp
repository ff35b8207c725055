// A consumer takes queued values in one go: what it has taken but not yet handed out still behaves as
// queued for ordering, moves, finished() and cancellation.
#include <gtest/gtest.h>

#include <string>
#include <utility>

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

}  // namespace
}  // namespace quv
