#include <gtest/gtest.h>

#include <mutex>
#include <random>
#include <thread>

#include "engine/goals/goal_controller.h"
#include "goal_test_support.h"

namespace quv::goals {
namespace {

TEST(GoalConcurrency, OperationsFromManyThreadsLeaveATranscriptThatReplaysToTheLiveState) {
  GoalSession s;
  const std::string fact = s.appendMessage(Role::user, {ToolResultBlock{"t", "ok", false}});
  std::mutex heardLock;
  std::vector<std::string> heard;
  GoalController* self = nullptr;
  GoalController g(
      s.fixture.store, s.fixture.id, GoalOptions{},
      [&](const SessionEvent& event, const GoalSnapshot&) {
        (void)self->snapshot();  // the observer may read the controller
        (void)self->record();
        std::lock_guard guard(heardLock);
        heard.push_back(event.uuid);
      },
      s.clock);
  self = &g;

  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&g, &fact, t] {
      std::mt19937 rng(static_cast<unsigned>(t));
      for (int i = 0; i < 60; ++i) {
        switch (rng() % 8) {
          case 0:
            g.pause(GoalCause::pause);
            break;
          case 1:
            g.clear();
            break;
          case 2:
            (void)g.propose("objective " + std::to_string(t));
            break;
          case 3:
            (void)g.approve();
            break;
          case 4:
            (void)g.resume();
            break;
          case 5:
            g.set("set by " + std::to_string(t));
            break;
          case 6:
            (void)g.update("complete", "done", {fact}, "");
            break;
          default:
            (void)g.stateJSON();
            break;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(liveState(*s.reopen()), liveState(g));
  std::vector<std::string> written;
  for (const auto& e : s.fixture.events()) {
    if (e.type == SessionEvent::Kind::goal) written.push_back(e.uuid);
  }
  EXPECT_FALSE(written.empty());
  EXPECT_EQ(heard, written);  // every event, in the order of the transcript
}

}  // namespace
}  // namespace quv::goals
