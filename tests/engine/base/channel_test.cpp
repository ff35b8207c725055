/*
 * Exercises a channel whose sender and receiver halves share one queue and one ending: values come
 * out in push order, and the ending shows only once the queue is drained. The ending comes from
 * close(), from fail(), or from the last sender going away. The receiver can also cut the channel
 * short by cancelling or being dropped, which the sending side notices through a refused push and
 * its stop token.
 */
#include "engine/base/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "engine/base/clock.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

TEST(Channel, DeliversInOrderThenEndsCleanlyOrWithError) {
  auto [tx, rx] = makeChannel<std::string, int>();
  EXPECT_TRUE(tx.push("a"));
  EXPECT_TRUE(tx.push("b"));
  tx.close();
  EXPECT_FALSE(tx.push("late"));
  tx.fail(7);  // the first ending stands
  EXPECT_EQ(rx.pop().value, "a");
  // The ending is already set here, yet finished() is false because "b" is still queued.
  EXPECT_FALSE(rx.finished());
  EXPECT_EQ(rx.pop().value, "b");
  EXPECT_EQ(rx.pop().status, PopStatus::closed);
  EXPECT_EQ(rx.pop().status, PopStatus::closed);
  EXPECT_TRUE(rx.finished());
  EXPECT_FALSE(rx.error());
  EXPECT_FALSE(rx.abandoned());

  auto [tx2, rx2] = makeChannel<std::string, int>();
  tx2.push("x");
  tx2.fail(42);
  EXPECT_EQ(rx2.pop().value, "x");  // values queued before the error still arrive
  EXPECT_EQ(rx2.pop().status, PopStatus::closed);
  EXPECT_EQ(rx2.error(), 42);
}

TEST(Channel, PopWithDeadlineTimesOutAndStopCancelsAWait) {
  auto [tx, rx] = makeChannel<int>();
  const auto started = Steady::now();
  EXPECT_EQ(rx.popFor(30ms).status, PopStatus::timedOut);
  EXPECT_GE(Steady::now() - started, 30ms);
  EXPECT_EQ(rx.tryPop(), std::nullopt);

  std::stop_source stop;
  std::jthread stopper([&] {
    sleepFor(20ms, {});
    stop.request_stop();
  });
  // The stopper cuts this wait off after about 20 ms; the next one starts with the stop already
  // requested, so its hour is not waited out.
  EXPECT_EQ(rx.pop(stop.get_token()).status, PopStatus::cancelled);
  EXPECT_EQ(rx.popFor(1h, stop.get_token()).status, PopStatus::cancelled);
  // A waiting value wins over a stop that is already requested.
  tx.push(5);
  EXPECT_EQ(rx.pop(stop.get_token()).value, 5);
  EXPECT_FALSE(tx.cancelled());
}

// A producer that pushes and then waits on its stop token, as a stream reader would.
void produce(Sender<int> tx, std::atomic<bool>& stopped, std::atomic<Steady::rep>& stoppedAt) {
  for (int i = 0; tx.push(i); ++i) {
    if (!sleepFor(5ms, tx.stopToken())) break;
  }
  // Stored as a raw tick count so that it fits an atomic; the test rebuilds a time_point from it
  // after joining.
  stoppedAt = Steady::now().time_since_epoch().count();
  stopped = true;
}

TEST(Channel, DroppingOrCancellingTheReceiverStopsTheProducerPromptly) {
  for (bool explicitCancel : {false, true}) {
    std::atomic<bool> stopped{false};
    std::atomic<Steady::rep> stoppedAt{0};
    auto [tx, rx] = makeChannel<int>();
    // The thread gets its own copy of tx, leaving one here to ask cancelled(); the atomics need
    // std::ref because thread arguments are otherwise copied.
    std::jthread producer(produce, tx, std::ref(stopped), std::ref(stoppedAt));
    ASSERT_EQ(rx.pop().value, 0);
    ASSERT_EQ(rx.pop().value, 1);
    const auto dropped = Steady::now();
    if (explicitCancel) {
      rx.cancel();
      EXPECT_EQ(rx.pop().status, PopStatus::cancelled);
      EXPECT_FALSE(tx.push(99));
    } else {
      // Moving into a local that dies at the closing brace is what drops the receiver, as rx
      // itself stays in scope.
      Receiver<int> gone = std::move(rx);
      (void)gone;
    }
    EXPECT_TRUE(tx.cancelled());
    producer.join();
    ASSERT_TRUE(stopped);
    EXPECT_LT(Steady::time_point(Steady::duration(stoppedAt.load())) - dropped, 100ms) << explicitCancel;
  }
}

TEST(Channel, DroppingEverySenderEndsTheChannel) {
  auto [tx, rx] = makeChannel<int>();
  {
    Sender<int> copy = tx;
    copy.push(1);
    // Only the copy now keeps the channel open, so after its value the next pop times out instead
    // of reporting the end.
    tx = Sender<int>();  // one copy left
    EXPECT_EQ(rx.popFor(10ms).status, PopStatus::value);
    EXPECT_EQ(rx.popFor(10ms).status, PopStatus::timedOut);
  }
  EXPECT_EQ(rx.pop().status, PopStatus::closed);
  EXPECT_TRUE(rx.abandoned());
}

TEST(Channel, MovingOntoAReceiverCancelsTheChannelItHeld) {
  auto [tx1, rx1] = makeChannel<int>();
  auto [tx2, rx2] = makeChannel<int>();
  rx1 = std::move(rx2);
  EXPECT_TRUE(tx1.cancelled());
  EXPECT_FALSE(tx2.cancelled());
  tx2.push(3);
  EXPECT_EQ(rx1.pop().value, 3);
}

TEST(Channel, ManyValuesAcrossThreadsArriveInOrder) {
  auto [tx, rx] = makeChannel<int>();
  constexpr int kCount = 20000;
  // The thread owns the only sender, so close() must run before it goes, or the channel would
  // count as abandoned.
  std::jthread producer([tx = std::move(tx)] {
    for (int i = 0; i < kCount; ++i) tx.push(i);
    tx.close();
  });
  int expected = 0;
  while (auto got = rx.pop()) EXPECT_EQ(*got.value, expected++);
  EXPECT_EQ(expected, kCount);
  EXPECT_FALSE(rx.abandoned());
}

}  // namespace
}  // namespace quv
