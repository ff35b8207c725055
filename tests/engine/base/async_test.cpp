/*
 * Drives raceDeadline and SingleFlight from real threads. The raceDeadline tests set a task that
 * sleeps or drains a channel against a deadline or an outer stop, then check which of the two
 * ended it. The SingleFlight tests hold a task open with a Gate, wait on atomic flags until it has
 * started, and only then let other callers in. Main-thread reads of plain locals come after a join
 * or after the call that wrote them has returned.
 */
#include "engine/base/async.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/channel.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

TEST(RaceDeadline, TaskInTimeGivesItsValueAndMayUseTheCallersLocals) {
  std::string local = "from the caller";
  auto result = raceDeadline([&](std::stop_token) { return local + "!"; }, 1s);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, "from the caller!");

  bool ran = false;
  // A task returning void has no value to compare, so success shows only in has_value().
  auto done = raceDeadline([&](std::stop_token) { ran = true; }, 1s);
  EXPECT_TRUE(done.has_value());
  EXPECT_TRUE(ran);
}

TEST(RaceDeadline, DeadlineStopsTheTasksToken) {
  const auto started = Steady::now();
  // A plain bool, read once raceDeadline has returned: this relies on the task having ended by
  // then.
  bool sawStop = false;
  auto result = raceDeadline(
      [&](std::stop_token stop) {
        sawStop = !sleepFor(1h, stop);
        return 1;  // an answer after the stop is dropped
      },
      40ms);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), RaceEnd::timedOut);
  EXPECT_TRUE(sawStop);
  const auto took = Steady::now() - started;
  EXPECT_GE(took, 40ms);
  // Loose enough for a slow machine, yet far below the task's 1h sleep, so passing means the sleep
  // was cut short.
  EXPECT_LT(took, 2s);
}

TEST(RaceDeadline, OuterStopCancels) {
  std::stop_source outer;
  std::jthread stopper([&] {
    sleepFor(20ms, {});
    outer.request_stop();
  });
  // Sleep and deadline are both 1h, so only the outer stop after about 20ms can end this race
  // soon.
  auto result = raceDeadline([](std::stop_token stop) { return sleepFor(1h, stop); }, 1h, outer.get_token());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), RaceEnd::cancelled);

  bool ran = false;
  // outer is already stopped here, and the next race has no time at all: neither may start its
  // task, so ran stays false.
  auto already = raceDeadline([&](std::stop_token) { ran = true; return 0; }, 1s, outer.get_token());
  EXPECT_EQ(already.error(), RaceEnd::cancelled);
  auto noTime = raceDeadline([&](std::stop_token) { ran = true; return 0; }, 0s);
  EXPECT_EQ(noTime.error(), RaceEnd::timedOut);
  EXPECT_FALSE(ran);
}

TEST(RaceDeadline, StopsAChannelProducerThroughTheConsumer) {
  // The usual shape: a consumer drains a stream until the deadline; the producer stops with it.
  auto [tx, rx] = makeChannel<int>();
  tx.push(-1);  // at least one value however slowly the producer starts
  std::jthread producer([tx = std::move(tx)] {
    // The loop ends when push returns false after the cancel; sleeping on the channel's own token
    // lets the cancel cut the pause short too.
    for (int i = 0; tx.push(i); ++i) sleepFor(2ms, tx.stopToken());
  });
  int seen = 0;
  auto result = raceDeadline(
      [&](std::stop_token stop) {
        while (rx.pop(stop)) ++seen;
        // Without this the producer would go on pushing and the join below would never return, as
        // rx outlives the race.
        rx.cancel();
        return seen;
      },
      40ms);
  EXPECT_EQ(result.error(), RaceEnd::timedOut);
  EXPECT_GT(seen, 0);
  producer.join();
}

// A gate the test opens once every helper thread is about to join the flight.
struct Gate {
  std::mutex m;
  std::condition_variable_any cv;
  // Never set back to false, so a wait after release returns at once; the second task in
  // ConcurrentCallersShareOneTask needs that.
  bool open = false;
  void release() {
    {
      // Setting open under the mutex keeps a waiter from missing the notify between its check and
      // its sleep.
      std::lock_guard g(m);
      open = true;
    }
    cv.notify_all();
  }
  void wait() {
    std::unique_lock g(m);
    cv.wait(g, [&] { return open; });
  }
};

TEST(SingleFlight, ConcurrentCallersShareOneTask) {
  SingleFlight<std::string> flight;
  std::atomic<int> starts{0};
  std::atomic<int> arriving{0};
  Gate gate;
  auto task = [&](std::uint64_t generation) {
    ++starts;
    gate.wait();
    return "token-" + std::to_string(generation);
  };
  std::vector<std::optional<SingleFlight<std::string>::Result>> results(6);
  std::vector<std::jthread> callers;
  // The first caller goes alone and must be inside the task before the other five start, so that
  // they find a flight to join.
  callers.emplace_back([&] { results[0] = flight.run(task); });
  while (starts == 0) sleepFor(1ms, {});
  for (std::size_t i = 1; i < results.size(); ++i) {
    callers.emplace_back([&, i] {
      ++arriving;
      results[i] = flight.run(task);
    });
  }
  while (arriving < int(results.size()) - 1) sleepFor(1ms, {});
  sleepFor(50ms, {});  // let them reach the wait
  gate.release();
  // Destroying the jthreads joins them, so results can then be read without a lock.
  callers.clear();
  EXPECT_EQ(starts, 1);
  for (const auto& r : results) {
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value, "token-0");
    EXPECT_EQ(r->generation, 0u);
  }
  // Once it has finished, the next call starts a new task.
  EXPECT_EQ(flight.run(task)->value, "token-0");
  EXPECT_EQ(starts, 2);
}

TEST(SingleFlight, LateAnswerOfAnOlderGenerationCannotOverwriteANewerOne) {
  SingleFlight<std::string> flight;
  std::string stored;
  Gate oldGate, newGate;
  std::atomic<bool> oldStarted{false}, newStarted{false};
  std::optional<SingleFlight<std::string>::Result> oldResult, newResult;

  std::jthread oldCaller([&] {
    oldResult = flight.run([&](std::uint64_t) {
      oldStarted = true;
      oldGate.wait();
      return std::string("old");
    });
    // Passes generation 0 after invalidate has moved the flight to 1, so the callback is skipped
    // and stored stays empty.
    flight.storeIfCurrent(oldResult->generation, [&] { stored = oldResult->value; });
  });
  while (!oldStarted) sleepFor(1ms, {});
  EXPECT_EQ(flight.invalidate(), 1u);  // say, a sign-out while the renewal is out

  std::jthread newCaller([&] {
    newResult = flight.run([&](std::uint64_t) {
      newStarted = true;
      newGate.wait();
      return std::string("new");
    });
    flight.storeIfCurrent(newResult->generation, [&] { stored = newResult->value; });
  });
  while (!newStarted) sleepFor(1ms, {});
  oldGate.release();
  oldCaller.join();
  EXPECT_EQ(oldResult->generation, 0u);
  EXPECT_EQ(stored, "");

  // The old task ending must not have cleared the newer flight: this call joins it.
  std::atomic<bool> joinerStarted{false}, joinerArriving{false};
  std::jthread joiner([&] {
    joinerArriving = true;
    auto joined = flight.run([&](std::uint64_t) {
      joinerStarted = true;
      return std::string("third");
    });
    EXPECT_EQ(joined->value, "new");
  });
  while (!joinerArriving) sleepFor(1ms, {});
  sleepFor(50ms, {});  // let it reach the wait
  newGate.release();
  newCaller.join();
  joiner.join();
  EXPECT_FALSE(joinerStarted);
  EXPECT_EQ(newResult->generation, 1u);
  EXPECT_EQ(stored, "new");
  EXPECT_EQ(flight.generation(), 1u);
}

TEST(SingleFlight, JoinerGivesUpOnStopAndFailuresReachEveryone) {
  SingleFlight<int> flight;
  Gate gate;
  std::atomic<bool> started{false};
  std::jthread starter([&] {
    // The lambda only throws, so its int return type has to be spelled out.
    EXPECT_THROW(flight.run([&](std::uint64_t) -> int {
      started = true;
      gate.wait();
      throw std::runtime_error("refresh failed");
    }),
                 std::runtime_error);
  });
  while (!started) sleepFor(1ms, {});

  std::stop_source stop;
  std::jthread stopper([&] {
    sleepFor(20ms, {});
    stop.request_stop();
  });
  const auto begun = Steady::now();
  // Gives up while the starter's task is still held at the gate; a task of its own would have
  // returned 1.
  EXPECT_EQ(flight.run([](std::uint64_t) { return 1; }, stop.get_token()), std::nullopt);
  EXPECT_LT(Steady::now() - begun, 2s);

  std::atomic<bool> joining{false};
  std::jthread joiner([&] {
    joining = true;
    // This caller's own lambda cannot throw, so the exception proves it joined the failing flight.
    EXPECT_THROW(flight.run([](std::uint64_t) { return 2; }), std::runtime_error);
  });
  while (!joining) sleepFor(1ms, {});
  sleepFor(50ms, {});  // let it reach the wait
  gate.release();
  starter.join();
  joiner.join();
  // A failure is not kept: the next call runs its own task and gets 3.
  EXPECT_EQ(flight.run([](std::uint64_t) { return 3; })->value, 3);
}

}  // namespace
}  // namespace quv
