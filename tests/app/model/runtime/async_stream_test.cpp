#include "app/model/runtime/async_stream.h"

#include <gtest/gtest.h>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/model/runtime/main_thread.h"
#include "support/app/event_loop.h"
#include "support/app/fake_engine.h"

namespace quv::app {
namespace {

using test::pumpUntil;

// A stream that reads a closed channel holding `count` values, "0", "1" and so on, pushed at once.
AsyncStream<std::string> closedBacklog(int count) {
  auto [sender, receiver] = makeChannel<std::string>();
  std::vector<std::string> backlog;
  for (int i = 0; i < count; ++i) backlog.push_back(std::to_string(i));
  sender.pushAll(backlog);
  sender.close();
  return bridge(std::move(receiver));
}

// A main-thread consumer: drains a stream in a member coroutine, noting where it ran.
template <class T, class E = std::monostate>
class Consumer : public QObject {
 public:
  std::vector<T> values;
  int ends = 0;
  std::optional<E> error;
  bool offMain = false;
  bool done = false;
  bool readError = true;  // off where the stream may be gone by the end

  QCoro::Task<> drain(AsyncStream<T, E>& stream) {
    QPointer self(this);
    while (true) {
      auto value = co_await stream.next();
      if (!self) co_return;
      if (!isMainThread()) offMain = true;
      if (!value) break;
      values.push_back(std::move(*value));
    }
    ++ends;
    if (readError) error = stream.error();
    done = true;
  }
};

// Drains a stream a few values at a time, taking them over from where the stream holds them.
class SomeConsumer : public QObject {
 public:
  std::vector<std::string> values;
  std::size_t largest = 0;
  int ends = 0;
  bool done = false;
  std::vector<bool> completeAfter;  // after each take: whether the stream's end had arrived

  template <class E>
  QCoro::Task<> drain(AsyncStream<std::string, E>& stream, std::size_t most) {
    QPointer self(this);
    while (true) {
      std::span<std::string> some = co_await stream.nextSome(most);
      if (!self) co_return;
      completeAfter.push_back(stream.complete());
      if (some.empty()) break;
      largest = std::max(largest, some.size());
      for (std::string& value : some) values.push_back(std::move(value));
    }
    ++ends;
    done = true;
  }
};

TEST(AsyncStream, ValuesHandedOutSomeAtATimeKeepTheirOrderAndTheEndComesOnce) {
  AsyncStream<std::string> stream;
  auto feed = stream.feed();
  SomeConsumer consumer;
  consumer.drain(stream, 100);
  std::vector<std::string> expected;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 150; ++i) {
      expected.push_back(std::to_string(round) + "/" + std::to_string(i));
      feed.push(expected.back());
    }
    std::vector<std::string> piece;
    for (int i = 150; i < 1000; ++i) {
      expected.push_back(std::to_string(round) + "/" + std::to_string(i));
      piece.push_back(expected.back());
    }
    ASSERT_TRUE(feed.pushAll(piece));
    ASSERT_TRUE(pumpUntil([&] { return consumer.values.size() == expected.size(); }));
  }
  feed.close();
  ASSERT_TRUE(pumpUntil([&] { return consumer.done; }));
  EXPECT_EQ(consumer.values, expected);
  EXPECT_EQ(consumer.largest, 100u);
  EXPECT_EQ(consumer.ends, 1);
}

TEST(AsyncStream, ALongBacklogHandedOutSomeAtATimeYieldsTheMainThread) {
  auto stream = closedBacklog(20'000);
  SomeConsumer consumer;
  std::size_t seenByOtherWork = 0;
  // Other work posted once the first values are there runs before the backlog is drained.
  std::function<void()> watch = [&] {
    if (consumer.values.empty()) {
      postToMain(watch);
      return;
    }
    seenByOtherWork = consumer.values.size();
  };
  postToMain(watch);
  consumer.drain(stream, 512);
  ASSERT_TRUE(pumpUntil([&] { return consumer.done; }));
  EXPECT_GT(seenByOtherWork, 0u);
  EXPECT_LT(seenByOtherWork, 20'000u);
  ASSERT_EQ(consumer.values.size(), 20'000u);
  for (int i = 0; i < 20'000; ++i) ASSERT_EQ(consumer.values[i], std::to_string(i));
}

TEST(AsyncStream, ValuesFromFourThreadsArriveInEachProducersOrderOnTheMainThread) {
  constexpr int producers = 4;
  constexpr int perProducer = 25'000;
  AsyncStream<std::pair<int, int>> stream;
  Consumer<std::pair<int, int>> consumer;
  consumer.drain(stream);
  std::atomic<int> finished = 0;
  std::vector<std::jthread> threads;
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([feed = stream.feed(), p, &finished] {
      for (int i = 0; i < perProducer; ++i) ASSERT_TRUE(feed.push({p, i}));
      if (++finished == producers) feed.close();
    });
  }
  ASSERT_TRUE(pumpUntil([&] { return consumer.done; }));
  threads.clear();
  EXPECT_FALSE(consumer.offMain);
  EXPECT_EQ(consumer.ends, 1);
  ASSERT_EQ(consumer.values.size(), std::size_t{producers * perProducer});
  std::vector<int> next(producers, 0);
  for (const auto& [p, i] : consumer.values) {
    ASSERT_EQ(i, next[p]) << "producer " << p;
    ++next[p];
  }
}

TEST(AsyncStream, EndsOnceWithTheFirstEndAndDropsWhatComesAfter) {
  AsyncStream<int, std::string> stream;
  Consumer<int, std::string> consumer;
  auto feed = stream.feed();
  feed.push(1);
  feed.push(2);
  feed.fail("lost");
  feed.close();           // ignored: the stream has ended
  feed.fail("again");     // ignored
  EXPECT_FALSE(feed.push(3));
  consumer.drain(stream);
  ASSERT_TRUE(pumpUntil([&] { return consumer.done; }));
  EXPECT_EQ(consumer.values, (std::vector<int>{1, 2}));
  EXPECT_EQ(consumer.ends, 1);
  EXPECT_EQ(consumer.error, std::optional<std::string>("lost"));
}

TEST(AsyncStream, BridgesAnEngineChannelWithItsValuesAndItsError) {
  auto [sender, receiver] = makeChannel<int, std::string>();
  auto stream = bridge(std::move(receiver));
  Consumer<int, std::string> consumer;
  consumer.drain(stream);
  std::jthread producer([sender = std::move(sender)] {
    for (int i = 0; i < 1000; ++i) sender.push(i);
    sender.fail("model overloaded");
  });
  ASSERT_TRUE(pumpUntil([&] { return consumer.done; }));
  ASSERT_EQ(consumer.values.size(), 1000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(consumer.values[i], i);
  EXPECT_EQ(consumer.error, std::optional<std::string>("model overloaded"));
}

// The end a channel already holds comes over with its last values: the stream is complete while they are
// still handed out. An end that comes later is known from the take that gives it.
TEST(AsyncStream, ABridgedChannelsEndIsKnownFromTheTakeThatBringsIt) {
  std::vector<std::string> all;
  for (int i = 0; i < 700; ++i) all.push_back(std::to_string(i));
  {
    auto [sender, receiver] = makeChannel<std::string, std::string>();
    std::vector<std::string> some = all;
    sender.pushAll(some);
    sender.fail("overloaded");
    auto stream = bridge(std::move(receiver));
    SomeConsumer consumer;
    consumer.drain(stream, 300);
    ASSERT_TRUE(pumpUntil([&] { return consumer.done; }));
    EXPECT_EQ(consumer.values, all);
    EXPECT_EQ(consumer.completeAfter, (std::vector<bool>{true, true, true, true}));  // 300, 300, 100, the end
    EXPECT_EQ(stream.error(), std::optional<std::string>("overloaded"));
  }
  auto [sender, receiver] = makeChannel<std::string, std::string>();
  std::vector<std::string> some = all;
  sender.pushAll(some);
  auto stream = bridge(std::move(receiver));
  SomeConsumer consumer;
  consumer.drain(stream, 1000);
  ASSERT_TRUE(pumpUntil([&] { return consumer.values.size() == all.size(); }));
  sender.close();
  ASSERT_TRUE(pumpUntil([&] { return consumer.done; }));
  EXPECT_EQ(consumer.completeAfter, (std::vector<bool>{false, true}));
  EXPECT_EQ(stream.error(), std::nullopt);
}

TEST(AsyncStream, DroppingTheStreamStopsTheEngineProducerWithoutAnEventLoopTurn) {
  test::FakeEngine engine;
  auto stream = std::make_unique<AsyncStream<EngineEvent>>(
      bridge(engine.play({.events = {test::textEvent("a")}, .holdOpen = true})));
  Consumer<EngineEvent> consumer;
  consumer.readError = false;
  consumer.drain(*stream);
  ASSERT_TRUE(pumpUntil([&] { return consumer.values.size() == 1; }));
  stream.reset();
  // The producer sees its stop while the main thread waits here, without turning its loop.
  EXPECT_TRUE(engine.waitCancelled(1));
  // The consumer that waited on the dropped stream gets its end.
  ASSERT_TRUE(pumpUntil([&] { return consumer.done; }));
  EXPECT_EQ(consumer.ends, 1);
}

TEST(AsyncStream, AConsumerWhoseOwnerIsGoneIsNotResumedAndItsProducerStops) {
  test::FakeEngine engine;
  auto* consumer = new Consumer<EngineEvent>();
  bool resumedAfterOwnerGone = false;
  struct Holder {
    static QCoro::Task<> run(QObject* owner, test::FakeEngine& engine, bool& flag) {
      // A static member coroutine owns its stream: when the owner goes, the frame (and with it the stream)
      // is destroyed, which stops the producer.
      auto stream = bridge(engine.play({.holdOpen = true}), owner);
      co_await stream.next();
      flag = true;
    }
  };
  Holder::run(consumer, engine, resumedAfterOwnerGone);
  test::pumpTurns(3);
  delete consumer;
  EXPECT_TRUE(engine.waitCancelled(1));
  test::pumpTurns(3);
  EXPECT_FALSE(resumedAfterOwnerGone);
}

TEST(AsyncStream, ALongBacklogYieldsTheMainThreadBetweenBatches) {
  AsyncStream<int> stream;
  auto feed = stream.feed();
  for (int i = 0; i < 10'000; ++i) feed.push(i);
  feed.close();
  Consumer<int> consumer;
  int turnsSeen = 0;
  consumer.drain(stream);
  // Other work posted meanwhile runs before the backlog is drained.
  postToMain([&] { turnsSeen = static_cast<int>(consumer.values.size()); });
  ASSERT_TRUE(pumpUntil([&] { return consumer.done; }));
  EXPECT_LT(turnsSeen, 10'000);
  EXPECT_EQ(consumer.values.size(), 10'000u);
}

TEST(AsyncStream, SinglesAndWholePiecesKeepTheirOrderRoundAfterRound) {
  AsyncStream<std::string> stream;
  auto feed = stream.feed();
  Consumer<std::string> consumer;
  consumer.drain(stream);
  std::vector<std::string> expected;
  // Each round is taken before the next: its emptied pieces come back as room for the next round's.
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 300; ++i) {
      expected.push_back(std::to_string(round) + "/" + std::to_string(i));
      feed.push(expected.back());
    }
    std::vector<std::string> piece;
    for (int i = 300; i < 900; ++i) {
      expected.push_back(std::to_string(round) + "/" + std::to_string(i));
      piece.push_back(expected.back());
    }
    ASSERT_TRUE(feed.pushAll(piece));
    EXPECT_TRUE(piece.empty());
    ASSERT_TRUE(pumpUntil([&] { return consumer.values.size() == expected.size(); }));
  }
  feed.close();
  ASSERT_TRUE(pumpUntil([&] { return consumer.done; }));
  EXPECT_EQ(consumer.values, expected);
}

// The bridge carries what waits in the channel over whole, however large: bursts bigger and smaller than the
// room a stream keeps, pushed a value at a time or at once, arrive in order in spans of at most the asked
// size, and the channel's error comes once after them.
TEST(AsyncStream, BridgedBurstsOfAnySizeArriveInOrderInBoundedSpansThenTheError) {
  auto [sender, receiver] = makeChannel<std::string, std::string>();
  AsyncStream<std::string, std::string> stream = bridge(std::move(receiver));
  SomeConsumer consumer;
  std::vector<std::string> expected;
  constexpr int bursts[] = {1, 3, 40'000, 2, 17, 30'000, 1, 5'000};
  for (int b : bursts) {
    for (int i = 0; i < b; ++i) expected.push_back(std::to_string(expected.size()));
  }
  std::jthread producer([sender = std::move(sender), &bursts] {
    std::size_t next = 0;
    bool whole = false;
    for (int b : bursts) {
      std::vector<std::string> burst;
      for (int i = 0; i < b; ++i) {
        if (whole) {
          burst.push_back(std::to_string(next++));
        } else {
          sender.push(std::to_string(next++));
        }
      }
      sender.pushAll(burst);
      whole = !whole;
      std::this_thread::yield();
    }
    sender.fail("overloaded");
  });
  consumer.drain(stream, 512);
  ASSERT_TRUE(pumpUntil([&] { return consumer.done; }));
  EXPECT_EQ(consumer.values, expected);
  EXPECT_LE(consumer.largest, 512u);
  EXPECT_EQ(consumer.ends, 1);
  EXPECT_EQ(stream.error(), std::optional<std::string>("overloaded"));
}

// Once its end is out, a stream hands over the room it kept for a long backlog (empty, for the caller to free
// where it likes), and only then: while values wait, and after the first hand-over, it gives nothing, and the
// stream still gives its end.
TEST(AsyncStream, HandsOverTheRoomOfALongBacklogOnlyOnceItsEndIsOut) {
  auto stream = closedBacklog(20'000);
  struct Seen {
    std::size_t values = 0;
    std::size_t roomWhileHolding = 0;
    std::size_t roomCapacity = 0;
    bool roomEmpty = true;
    std::size_t roomAgain = 0;
    bool endAgain = false;
    bool done = false;
  } seen;
  auto drain = [](AsyncStream<std::string>& stream, Seen& seen) -> QCoro::Task<> {
    while (true) {
      std::span<std::string> some = co_await stream.nextSome(512);
      if (some.empty()) break;
      if (seen.values == 0) seen.roomWhileHolding = stream.releaseRoom().size();
      seen.values += some.size();
    }
    for (const auto& piece : stream.releaseRoom()) {
      seen.roomCapacity += piece.capacity();
      seen.roomEmpty = seen.roomEmpty && piece.empty();
    }
    seen.roomAgain = stream.releaseRoom().size();
    seen.endAgain = (co_await stream.nextSome(512)).empty();
    seen.done = true;
  };
  drain(stream, seen);
  ASSERT_TRUE(pumpUntil([&] { return seen.done; }));
  EXPECT_EQ(seen.values, 20'000u);
  EXPECT_EQ(seen.roomWhileHolding, 0u);
  EXPECT_GE(seen.roomCapacity, 20'000u);
  EXPECT_TRUE(seen.roomEmpty);
  EXPECT_EQ(seen.roomAgain, 0u);
  EXPECT_TRUE(seen.endAgain);
}

}  // namespace
}  // namespace quv::app
