/*
 * Checks a blocking question put by a worker thread to the main thread: the worker sleeps in
 * `askMain` while the callback, run on the main thread, keeps or drops the reply object. The main
 * thread has to turn its event loop for the question to arrive, hence the pumping before each
 * check. A wait ends with the first answer, with the loss of the reply or with a stop request.
 */
#include "app/model/runtime/ask_main.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "support/app/event_loop.h"

namespace quv::app {
namespace {

using test::pumpUntil;

TEST(AskMain, AWorkerWaitsForAnApprovalTheMainThreadAnswersTurnsLater) {
  std::optional<MainReply<std::string>> pending;  // the open "sheet"
  bool askedOnMain = false;
  std::atomic<bool> returned = false;
  std::optional<std::string> decision;
  std::jthread worker([&] {
    decision = askMain<std::string>([&](MainReply<std::string> reply) {
      askedOnMain = isMainThread();
      pending = std::move(reply);
    });
    returned = true;
  });
  ASSERT_TRUE(pumpUntil([&] { return pending.has_value(); }));
  test::pumpTurns(3);  // the main thread goes on turning while the worker waits
  EXPECT_FALSE(returned);
  EXPECT_TRUE(pending->waiting());
  pending->answer("allow");
  pending->answer("deny");  // only the first answer counts
  // Joined before `decision` is read, as the worker writes that plain optional without a lock.
  worker.join();
  EXPECT_TRUE(askedOnMain);
  EXPECT_EQ(decision, std::optional<std::string>("allow"));
}

TEST(AskMain, AReplyDroppedUnansweredOrAStoppedWaitGivesNothing) {
  // Starts at 7 so that an empty result proves the call returned nothing.
  std::optional<int> dropped = 7;
  std::atomic<bool> firstDone = false;
  std::jthread first([&] {
    dropped = askMain<int>([](MainReply<int>) {});
    firstDone = true;
  });
  ASSERT_TRUE(pumpUntil([&] { return firstDone.load(); }));
  first.join();
  EXPECT_EQ(dropped, std::nullopt);

  std::stop_source stop;
  std::optional<MainReply<int>> pending;
  std::optional<int> stopped = 7;
  std::atomic<bool> returned = false;
  std::jthread second([&] {
    stopped = askMain<int>([&](MainReply<int> reply) { pending = std::move(reply); }, stop.get_token());
    returned = true;
  });
  ASSERT_TRUE(pumpUntil([&] { return pending.has_value(); }));
  stop.request_stop();
  // This join blocks the main thread, so the stop has to wake the worker without another turn of
  // the event loop.
  second.join();
  EXPECT_EQ(stopped, std::nullopt);
  pending->answer(1);  // too late: harmless
}

}  // namespace
}  // namespace quv::app
