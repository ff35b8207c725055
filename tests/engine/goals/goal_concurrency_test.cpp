/*
 * Checks that a goal controller stays consistent when operations overlap. One test lets nine
 * threads work on a single controller and compares the live state with one replayed from the
 * transcript. The others hold a verifier call open on the test clock, change the goal meanwhile,
 * and then let the late answer arrive. Those turns run on a second thread, and the test must wait
 * until the verifier sleeps before it acts, or the change would not fall inside the call.
 */
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <random>
#include <thread>

#include "engine/goals/goal_controller.h"
#include "goal_driver_support.h"

namespace quv::goals {
namespace {

TEST(GoalConcurrency, OperationsFromManyThreadsLeaveATranscriptThatReplaysToTheLiveState) {
  GoalSession s;
  const std::string fact = s.appendMessage(Role::user, {ToolResultBlock{"t", "ok", false}});
  std::mutex heardLock;
  std::vector<std::string> heard;
  // The observer needs the controller it is passed to, so it goes through this pointer, which must
  // be set before the first operation writes an event.
  GoalController *self = nullptr;
  GoalController g(
      s.fixture.store, s.fixture.id, GoalOptions{},
      [&](const SessionEvent &event, const GoalSnapshot &) {
        (void)self->snapshot();  // the observer may read the controller
        (void)self->record();
        std::lock_guard guard(heardLock);
        heard.push_back(event.uuid);
      },
      s.clock);
  self = &g;
  auto verifier = std::make_shared<test::ScriptedProvider>(std::vector<test::Script>{}, s.clock.get());
  // Every third answer, starting with the first, is "met", so goals also finish while other
  // threads change them.
  for (int i = 0; i < 30; ++i) verifier->add(verdict(i % 3 ? "not_met" : "met"));
  g.configure(GoalOptions{}, GoalVerifierTarget{verifier, "judge"});

  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&g, &fact, t] {
      // Seeding with the thread's number gives each thread the same operations on every run; what
      // varies is how they interleave.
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
  // Turns come from this one thread, so the turn number and usage rise steadily from 0 to 39 while
  // the other eight interfere. A new run starts at every fifth turn.
  threads.emplace_back([&g] {
    for (int i = 0; i < 40; ++i) {
      if (i % 5 == 0) g.startRun();
      (void)g.nextTurn("", i % 2, i, Usage{i, i}, {});
    }
  });
  // After the joins nothing writes any more, so heard can be read below without its lock.
  for (auto &thread : threads) thread.join();

  EXPECT_EQ(liveState(*s.reopen()), liveState(g));
  std::vector<std::string> written;
  for (const auto &e : s.fixture.events()) {
    if (e.type == SessionEvent::Kind::goal) written.push_back(e.uuid);
  }
  EXPECT_FALSE(written.empty());
  EXPECT_EQ(heard, written);  // every event, in the order of the transcript
}

using Actions = std::vector<std::string>;
using namespace std::chrono_literals;

// A verifier that takes five seconds on the test clock before it answers.
test::Script slowly(test::Script answer) {
  test::Script out{test::ScriptStep::Sleep{5s}};
  out.insert(out.end(), answer.begin(), answer.end());
  return out;
}

TEST(GoalConcurrency, APauseAClearOrANewGoalWhileTheVerifierWaitsWins) {
  struct Arrival {
    std::string name;
    std::function<void(GoalController &)> act;
    Actions events;  // everything written from the arrival on
    std::optional<GoalStatus> status;
    GoalCause cause;
  };
  const std::vector<Arrival> arrivals = {
      {"pause", [](GoalController &g) { g.pause(GoalCause::pause); }, {"pause"}, GoalStatus::paused, GoalCause::pause},
      {"clear", [](GoalController &g) { g.clear(); }, {"clear"}, std::nullopt, GoalCause::clear},
      {"a new goal", [](GoalController &g) { g.set("another"); }, {"set"}, GoalStatus::active, GoalCause::replace},
  };
  for (bool proposal : {false, true}) {
    for (const Arrival &a : arrivals) {
      SCOPED_TRACE(a.name + (proposal ? " (proposal)" : ""));
      Driver d;
      d.arm();
      if (proposal) d.propose("complete");
      d.verifier->add(slowly(verdict("met")));
      auto pending = std::async(std::launch::async, [&] { return d.turn(0, 1); });
      ASSERT_TRUE(d.clock->waitForSleeps(2));  // the verifier's answer and its time-out both wait
      // Reading the new actions here discards those written so far, so the later comparison starts
      // at the arrival.
      d.newActions();
      a.act(d.goal());
      // Five seconds wake one sleeper, the verifier's answer; the time-out is still ahead.
      EXPECT_EQ(d.clock->advance(5s), 1);
      // The late "met" is dropped: there is no next prompt and no verdict event, and lastReason
      // stays empty.
      EXPECT_FALSE(pending.get());
      EXPECT_EQ(d.newActions(), a.events);
      const auto rec = d.goal().record();
      // A clear leaves no record, so its row's cause is not compared. Stopping on a mismatch also
      // keeps *a.status below from reading an empty optional.
      ASSERT_EQ(rec.has_value(), a.status.has_value());
      if (rec) {
        EXPECT_EQ(rec->status, *a.status);
        EXPECT_EQ(rec->cause, a.cause);
        EXPECT_EQ(rec->lastReason, "");
      }
      d.expectRestoresLive();
    }
  }
}

TEST(GoalConcurrency, ACheckpointStillAppliesAfterAClear) {
  Driver d;
  d.arm();
  const std::string ref = d.fact();
  d.verifier->add(verdict("not_met"));
  d.verifier->add(
      slowly(test::script::text(R"({"claims":[{"id":"c1","text":"ok","sourceRefs":[")" + ref + R"("]}]})")));
  auto pending = std::async(std::launch::async, [&] { return d.turn(1, 25); });
  // The checkpoint's answer and its time-out both wait.
  ASSERT_TRUE(waitForSleepsOf(*d.clock, {5s, std::chrono::seconds(GoalOptions::defaultCheckpointSeconds)}));
  d.newActions();
  d.goal().clear();
  EXPECT_EQ(d.clock->advance(5s), 1);
  EXPECT_FALSE(pending.get());
  const auto events = d.newGoalEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(*events[1].at("action").asString(), "checkpoint");
  // The goal is gone when the answer arrives, so the event has an empty id. The cursor and the
  // claim are taken over all the same, but the last checkpoint turn stays 0.
  EXPECT_EQ(*events[1].at("id").asString(), "");
  EXPECT_EQ(GoalControllerProbe::cursor(d.goal()), ref);
  EXPECT_EQ(GoalControllerProbe::lastCheckpointTurn(d.goal()), 0);
  EXPECT_EQ(GoalControllerProbe::claims(d.goal()), 1u);
}

}  // namespace
}  // namespace quv::goals
