/*
 * Checks that a goal's state can be rebuilt from the events in its transcript. The first tests
 * feed hand-written payloads to Restored::apply() one at a time and look at the result. The later
 * ones run a live controller and compare it with one that is opened again on the same transcript,
 * also after a torn last line or a lost header. An operation that changes live state must
 * therefore write an event from which apply() reaches the same state, or these comparisons fail.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <random>

#include "engine/goals/goal_controller.h"
#include "engine/goals/goal_events.h"
#include "goal_test_support.h"

namespace quv::goals {
namespace {

using namespace std::chrono_literals;

// The time handed to apply(). It differs from the "updated_at" in setEvent(), which shows which of
// the two ends up in the record.
const WallTime kRestoreTime{std::chrono::seconds(2'000'000'000)};

// Starts from an empty state and applies the payloads in order, as later events build on earlier
// ones.
Restored replayed(const std::vector<JSONObject>& payloads) {
  Restored r;
  for (const auto& p : payloads) r.apply(p, kRestoreTime);
  return r;
}

// A complete "set" payload. Its last_reason and updated_at are filled in so that the tests can
// show that a replay leaves them out.
JSONObject setEvent(std::string id = "g1", std::string objective = "obj") {
  return {{"action", "set"},
          {"id", JSONValue(id)},
          {"objective", JSONValue(objective)},
          {"revision", 1},
          {"status", "active"},
          {"cause", "set"},
          {"turn_count", 0},
          {"tokens_used", 0},
          {"token_budget", 100},
          {"turn_budget", 5},
          {"no_progress", 0},
          {"last_reason", "old"},
          {"wind_down", false},
          {"updated_at", "2027-01-01T00:00:00.000Z"},
          {"active_time_ms", 0},
          {"active_time_budget_ms", 60000}};
}

TEST(GoalRestore, RebuildsTheRecordFromItsEvents) {
  Restored r = replayed({setEvent(), {{"action", "pause"}, {"cause", "no_progress"}, {"no_progress", 3}}});
  ASSERT_TRUE(r.rec);
  // make() supplies both times from kRestoreTime and an empty last reason; the rest of the
  // expected record comes from the events.
  GoalRecord expected = GoalRecord::make("g1", "obj", kRestoreTime);
  expected.status = GoalStatus::paused;
  expected.cause = GoalCause::noProgress;
  expected.noProgressTurns = 3;
  expected.tokenBudget = 100;
  expected.turnBudget = 5;
  expected.activeTimeBudgetMS = 60000;
  EXPECT_EQ(*r.rec, expected);  // lastReason and the times are not restored

  // Resuming sets the count of turns without progress to zero, even though the event itself says
  // 3.
  r.apply({{"action", "resume"}, {"no_progress", 3}}, kRestoreTime);
  EXPECT_EQ(r.rec->status, GoalStatus::active);
  EXPECT_EQ(r.rec->cause, GoalCause::noProgress);  // no cause in the event: it stays
  EXPECT_EQ(r.rec->noProgressTurns, 0);

  // Unlike "set", a verdict does bring its reason into the record, together with the counters it
  // carries.
  r.apply({{"action", "verdict"}, {"reason", "missing tests"}, {"turn_count", 4}, {"tokens_used", 900}}, kRestoreTime);
  r.apply({{"action", "wind_down"}, {"cause", "token_budget"}}, kRestoreTime);
  EXPECT_EQ(r.rec->lastReason, "missing tests");
  EXPECT_EQ(r.rec->turnCount, 4);
  EXPECT_TRUE(r.rec->windDown);
  EXPECT_EQ(r.rec->cause, GoalCause::tokenBudget);
  // "stop" ends the wind-down and leaves the goal paused. The fraction of the active time is cut
  // off, not rounded.
  r.apply({{"action", "stop"}, {"active_time_ms", 1234.9}}, kRestoreTime);
  EXPECT_EQ(r.rec->status, GoalStatus::paused);
  EXPECT_FALSE(r.rec->windDown);
  EXPECT_EQ(r.rec->activeTimeMS, 1234);
  r.apply({{"action", "interrupt"}, {"cause", "interrupt"}}, kRestoreTime);
  EXPECT_EQ(r.rec->cause, GoalCause::interrupt);
  // With no cause in the event, "impossible" and "complete" bring their own, where "resume" kept
  // the old one. The replay also takes a goal straight from impossible to complete: it does not
  // check whether the step was allowed.
  r.apply({{"action", "impossible"}}, kRestoreTime);
  EXPECT_EQ(r.rec->status, GoalStatus::impossible);
  EXPECT_EQ(r.rec->cause, GoalCause::impossible);
  r.apply({{"action", "complete"}}, kRestoreTime);
  EXPECT_EQ(r.rec->status, GoalStatus::complete);
  EXPECT_EQ(r.rec->cause, GoalCause::met);
}

TEST(GoalRestore, BlockerKindCursorAndTerminalProposals) {
  // The last checkpoint has a number as its cursor. It is ignored, and the earlier "C9" stays.
  Restored r = replayed({setEvent(),
                         {{"action", "blocked"}, {"blocker_kind", "authority"}},
                         {{"action", "blocked"}},
                         {{"action", "checkpoint"}, {"cursor", "C9"}},
                         {{"action", "checkpoint"}, {"cursor", 7}}});
  EXPECT_EQ(r.rec->status, GoalStatus::blocked);
  EXPECT_EQ(r.blockerKind, "authority");  // kept by a later event without a kind
  EXPECT_EQ(r.evidenceCursor, "C9");

  // A terminal proposal without a status counts as "blocked".
  r.apply({{"action", "terminal_proposal"}, {"reason", "no access"}}, kRestoreTime);
  EXPECT_EQ(r.pending, (GoalProposal{"blocked", "", "no access", "", {}}));
  // A reason that is not a string becomes empty, and the blocker kind is taken without a check.
  // The evidence list stays empty because the events do not carry the uuids.
  r.apply({{"action", "terminal_proposal"}, {"status", "complete"}, {"reason", 3}, {"blocker_kind", "x"}},
          kRestoreTime);
  EXPECT_EQ(r.pending, (GoalProposal{"complete", "", "", "x", {}}));
}

TEST(GoalRestore, EventsThatFindNothingToChangeAreIgnored) {
  const Restored base = replayed({setEvent()});
  struct Case {
    std::string name;
    JSONObject payload;
  };
  // Each row is applied to a copy of the same state, and the whole state is compared. The approval
  // names another id to show that this does not reach the record when the objective is missing.
  const std::vector<Case> cases = {
      {"no action", {{"cause", "pause"}}},
      {"action not a string", {{"action", 3}}},
      {"unknown action", {{"action", "explode"}}},
      {"approve without an objective", {{"action", "approve"}, {"id", "other"}}},
      {"proposal without an objective", {{"action", "proposal"}, {"objective", 5}}},
      {"counters of the wrong type", {{"action", "verdict"}, {"turn_count", "5"}, {"reason", false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restored r = base;
    r.apply(c.payload, kRestoreTime);
    EXPECT_EQ(r, base);
  }
  // Without a record, events about the record change nothing.
  Restored cleared = replayed({setEvent(), {{"action", "clear"}}});
  // The same payload goes with each action. Its status and blocker kind would show up in the
  // pending proposal or the stored kind if an action were applied without a record.
  for (std::string_view act :
       {"complete", "impossible", "pause", "resume", "blocked", "terminal_proposal", "wind_down", "stop", "verdict"}) {
    Restored r = cleared;
    r.apply({{"action", JSONValue(act)}, {"status", "complete"}, {"blocker_kind", "external"}}, kRestoreTime);
    EXPECT_EQ(r, cleared) << act;
  }
  // A checkpoint that ended after its goal was cleared still moved the cursor.
  cleared.apply({{"action", "checkpoint"}, {"id", ""}, {"cursor", "C"}}, kRestoreTime);
  EXPECT_EQ(cleared.evidenceCursor, "C");
  // Texts outside their lists and numbers beyond the 64-bit range.
  JSONObject odd = setEvent();
  odd["status"] = "Active";
  odd["cause"] = "active_time";
  odd["turn_budget"] = 1e30;
  odd["token_budget"] = -1e30;
  odd["wind_down"] = "yes";
  Restored r = replayed({odd});
  EXPECT_EQ(r.rec->status, GoalStatus::active);
  EXPECT_EQ(r.rec->cause, GoalCause::set);
  EXPECT_EQ(r.rec->turnBudget, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(r.rec->tokenBudget, std::numeric_limits<std::int64_t>::min());
  EXPECT_FALSE(r.rec->windDown);
}

TEST(GoalRestore, ProposalsTakenUpLiveAreNotPendingAfterReplay) {
  // An objective waiting for approval is pending under the kind "set", a terminal proposal under
  // its status, here "complete".
  const JSONObject proposal = {{"action", "proposal"}, {"objective", "obj"}};
  const JSONObject terminal = {{"action", "terminal_proposal"}, {"status", "complete"}, {"reason", "done"}};
  // The cause matters: a pause by the user leaves a terminal proposal pending, while
  // "verifier_failed" and "interrupt" drop it.
  auto pause = [](std::string_view cause) { return JSONObject{{"action", "pause"}, {"cause", JSONValue(cause)}}; };
  struct Case {
    std::string name;
    std::vector<JSONObject> events;
    std::optional<std::string> pendingKind;
  };
  // A replay has to tell from later events whether a proposal was taken up. A "set" drops a
  // terminal proposal but keeps a proposed objective, which goes away with the "approve" that
  // follows. A verdict drops a terminal proposal even when the record was cleared in between. A
  // "clear" by itself drops neither.
  const std::vector<Case> cases = {
      {"approved objective", {proposal, setEvent(), {{"action", "approve"}, {"objective", "obj"}}}, std::nullopt},
      {"objective kept over a user's set", {proposal, setEvent()}, "set"},
      {"objective kept over a clear", {setEvent(), proposal, {{"action", "clear"}}}, "set"},
      {"judged terminal", {setEvent(), terminal, {{"action", "verdict"}, {"decision", "not_met"}}}, std::nullopt},
      {"terminal judged without a record",
       {setEvent(), terminal, {{"action", "clear"}}, {{"action", "verdict"}}},
       std::nullopt},
      {"verifier failed on a terminal", {setEvent(), terminal, pause("verifier_failed")}, std::nullopt},
      {"interrupted terminal", {setEvent(), terminal, pause("interrupt")}, std::nullopt},
      {"terminal under a user's pause", {setEvent(), terminal, pause("pause")}, "complete"},
      {"terminal over a clear", {setEvent(), terminal, {{"action", "clear"}}}, "complete"},
      {"terminal dropped by a new goal", {setEvent(), terminal, setEvent("g2")}, std::nullopt},
      {"rejected", {setEvent(), terminal, {{"action", "reject"}}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Restored r = replayed(c.events);
    // Compares the kind alone; no value means that nothing is pending.
    EXPECT_EQ(r.pending ? std::optional(r.pending->kind) : std::nullopt, c.pendingKind);
  }
}

TEST(GoalRestore, AReopenedControllerAgreesWithTheLiveOne) {
  GoalSession s;
  GoalController& g = s.goal();
  // Uuids that update() and checkpoint() can name. The list must not be empty when the random part
  // starts, because that part takes a remainder by its size.
  std::vector<std::string> citable;
  // Runs one operation and then compares the live state with a restored one, so a mismatch is
  // reported at the step that caused it. A failed ASSERT inside `op` leaves that lambda, not the
  // test.
  auto step = [&](const std::string& what, auto op) {
    SCOPED_TRACE(what);
    op();
    s.expectRestoresLive();
  };
  step("propose", [&] { ASSERT_TRUE(g.propose("first objective")); });
  step("approve", [&] { ASSERT_TRUE(g.approve()); });
  // A message is needed before the first update(), which refuses references that are not in the
  // catalogue.
  citable.push_back(s.appendMessage(Role::user, {ToolResultBlock{"t", "ok", false}}));
  step("update", [&] { ASSERT_TRUE(g.update("blocked", "needs a key", citable, "authority")); });
  step("reject", [&] { g.reject(); });
  step("update again", [&] { ASSERT_TRUE(g.update("complete", "done", citable, "")); });
  step("user pause", [&] { g.pause(GoalCause::pause); });
  step("resume", [&] { EXPECT_TRUE(g.resume()); });
  step("verdict", [&] { GoalControllerProbe::verdict(g, GoalVerdict{"not_met", "more"}); });
  // The failed verification pauses the goal, so it is resumed here; the next step needs an active
  // goal for its update().
  step("failed verification", [&] {
    ASSERT_TRUE(g.update("complete", "done", citable, ""));
    GoalControllerProbe::failVerification(g, GoalCause::verifierFailed);
    g.resume();
  });
  // The new goal must drop the terminal proposal both in the live controller and in the replay.
  step("set over a pending terminal proposal", [&] {
    ASSERT_TRUE(g.update("complete", "done", citable, ""));
    g.set("second objective");
  });
  step("wind down", [&] { g.startWindDown(GoalCause::activeTime); });
  step("stop", [&] { g.finishWindDown(); });
  step("checkpoint", [&] { GoalControllerProbe::checkpoint(g, citable.back(), {GoalClaim{"c1", "ok", citable}}); });
  // The goal was paused by the end of the wind-down, so it is made active again before it is
  // settled as blocked.
  step("blocked", [&] {
    g.resume();
    GoalControllerProbe::settle(g, GoalStatus::blocked, "external");
  });
  step("clear", [&] { g.clear(); });
  // Proposing must work without a record as well, and the proposal has to survive the replay
  // alone.
  step("propose after clear", [&] { ASSERT_TRUE(g.propose("third")); });

  // The same over a long random mix of every operation.
  std::mt19937 rng(7);
  for (int i = 0; i < 300; ++i) {
    const int pick = static_cast<int>(rng() % 15);
    step("random step " + std::to_string(i) + " op " + std::to_string(pick), [&] {
      // Many calls meet a state in which they are refused or change nothing. Results are dropped
      // for that reason: what counts is that the live and the restored state agree afterwards.
      switch (pick) {
        case 0:
          g.set("goal " + std::to_string(i));
          break;
        case 1:
          (void)g.propose("proposal " + std::to_string(i));
          break;
        case 2:
          (void)g.approve();
          break;
        case 3:
          g.reject();
          break;
        case 4:
          g.pause(rng() % 2 ? GoalCause::pause : GoalCause::checkpointStalled);
          break;
        case 5:
          (void)g.resume();
          break;
        case 6:
          g.clear();
          break;
        // The chosen record may lie before the cursor. The update is then refused and must leave
        // both states as they were.
        case 7:
          (void)g.update(rng() % 2 ? "complete" : "blocked", "r", {citable[rng() % citable.size()]}, "");
          break;
        // Adds a plain message instead of a goal event, which gives later updates and checkpoints
        // more records to name.
        case 8:
          citable.push_back(s.appendMessage(Role::assistant, {TextBlock{"out " + std::to_string(i)}}));
          break;
        case 9:
          g.startWindDown(GoalCause::turnBudget);
          break;
        case 10:
          g.finishWindDown();
          break;
        case 11:
          GoalControllerProbe::verdict(g, GoalVerdict{"not_met", "r"});
          break;
        case 12:
          GoalControllerProbe::settle(g, rng() % 2 ? GoalStatus::complete : GoalStatus::blocked, "repeated");
          break;
        // The cursor may go back to an earlier record as well as forward, and the replay has to
        // follow it.
        case 13:
          GoalControllerProbe::checkpoint(g, citable[rng() % citable.size()], {});
          break;
        // Stands for 14, the last of the fifteen values.
        default:
          GoalControllerProbe::failVerification(g, rng() % 2 ? GoalCause::interrupt : GoalCause::verifierFailed);
          break;
      }
    });
  }
}

TEST(GoalRestore, AReopenedGoalGoesOnFromItsCounters) {
  GoalSession s;
  JSONObject counted = setEvent();
  counted["turn_count"] = 12;
  counted["tokens_used"] = 3400;
  // These events go into the transcript before open(), so the controller starts from 12 turns and
  // 3,400 tokens that it never counted itself.
  s.appendGoal(counted);
  s.appendGoal({{"action", "pause"}, {"cause", "no_progress"}, {"no_progress", 3}});
  s.open();
  GoalController& g = s.goal();
  EXPECT_EQ(g.record()->noProgressTurns, 3);
  // The events do not give back a creation time, so the record takes the clock's time at opening.
  EXPECT_EQ(g.record()->createdAt, s.clock->now());
  // Clears the queue, so that the events read at the end come from the calls below.
  s.newGoalEvents();
  ASSERT_TRUE(g.resume());
  EXPECT_EQ(g.record()->noProgressTurns, 0);
  EXPECT_EQ(g.record()->turnCount, 12);
  GoalControllerProbe::settle(g, GoalStatus::complete);
  ASSERT_TRUE(g.resume());  // a complete goal resumes with its counts
  const auto payloads = s.newGoalEvents();
  EXPECT_EQ(*payloads.back().at("cause").asString(), "resume");
  // The resume event repeats the counters, and so a further replay goes on from the same numbers.
  EXPECT_EQ(*payloads.back().at("turn_count").asNumber(), 12);
  EXPECT_EQ(*payloads.back().at("tokens_used").asNumber(), 3400);
  EXPECT_EQ(*payloads.back().at("no_progress").asNumber(), 0);
}

TEST(GoalRestore, ATornLastEventRestoresTheStateBeforeIt) {
  GoalSession s;
  s.goal().set("before the crash");
  s.goal().pause(GoalCause::pause);
  // Taken before the file is touched, as the state that the reopened controller must show.
  const Restored before = liveState(s.goal());
  // The crash cut the next event's line short.
  const auto path = *s.fixture.store.transcriptPath(s.fixture.id);
  {
    // The inner block closes the stream, which flushes the text to the file before the transcript
    // is opened again.
    std::ofstream out(path, std::ios::app | std::ios::binary);
    // The piece stops in the middle of a key and has no line break. Had this "clear" been applied,
    // the goal would be gone.
    out << R"({"payload":{"action":"clear","cause":"clear","id":")" << s.goal().record()->id << R"(","stat)";
  }
  auto reopened = s.reopen();
  EXPECT_EQ(liveState(*reopened), before);
  // The next event goes on from there; the torn tail is gone.
  EXPECT_TRUE(reopened->resume());
  // Opens the transcript once more. The two agree only if the resume event was written to a line
  // of its own, not onto the torn text.
  EXPECT_EQ(liveState(*s.reopen()), liveState(*reopened));
  EXPECT_EQ(s.reopen()->record()->status, GoalStatus::active);
}

TEST(GoalRestore, AnUnreadableTranscriptGivesNoGoal) {
  GoalSession s;
  s.goal().set("lost");
  s.goal().pause(GoalCause::pause);
  // Without its header line the transcript cannot be read at all (a damaged line further on is only skipped).
  const auto path = *s.fixture.store.transcriptPath(s.fixture.id);
  {
    // Opening with trunc drops the header and the goal events behind it, so just the unreadable
    // line remains.
    std::ofstream out(path, std::ios::trunc | std::ios::binary);
    out << "not json\n";
  }
  int told = 0;
  // Built by hand to pass a callback that counts its calls. Opening alone must not report a goal
  // event, even when reading fails.
  GoalController reopened(
      s.fixture.store, s.fixture.id, GoalOptions{}, [&](const SessionEvent&, const GoalSnapshot&) { ++told; }, s.clock);
  EXPECT_EQ(reopened.snapshot(), GoalSnapshot{});
  EXPECT_EQ(reopened.stateJSON(), R"({"active":false})");
  EXPECT_EQ(told, 0);
}

}  // namespace
}  // namespace quv::goals
