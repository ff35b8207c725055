/*
 * Puts a goal controller into a chosen state, performs one operation, and compares the events
 * written, the record left behind and the snapshot with what is expected. GoalSession supplies the
 * store, the clock and the controller, and its newGoalEvents() and newActions() give what was
 * written since they were last asked, so a test drains them after its set-up to see one operation
 * alone. GoalControllerProbe reaches what the public operations do not offer: settling a goal
 * directly and holding the lock from another thread. The table tests cover transitions and
 * refusals, and the later tests pin the exact event text, proposals, the observer and a failed
 * append.
 */
#include "engine/goals/goal_controller.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/base/ids.h"
#include "engine/base/isotime.h"
#include "engine/base/text.h"
#include "goal_test_support.h"

namespace quv::goals {
namespace {

using namespace std::chrono_literals;
using Actions = std::vector<std::string>;

// Brings a fresh controller into one state of the goal's life.
using GoalState = std::function<void(GoalController&)>;
const GoalState none = [](GoalController&) {};
const GoalState active = [](GoalController& g) { g.set("objective one"); };
// The cause matters beyond the record: resumeAwaitingUser() accepts a goal paused with
// awaitingUser and refuses one paused with pause, so rows must choose it on purpose.
GoalState paused(GoalCause cause) {
  return [cause](GoalController& g) {
    g.set("objective one");
    g.pause(cause);
  };
}
GoalState settled(GoalStatus status) {
  return [status](GoalController& g) {
    g.set("objective one");
    // Only a blocked goal gets a blocker kind; the other outcomes pass an empty one.
    GoalControllerProbe::settle(g, status, status == GoalStatus::blocked ? "authority" : "");
  };
}
// The goal is still active here, with windDown set. finishWindDown() then pauses it and keeps
// turnBudget as the cause.
const GoalState windingDown = [](GoalController& g) {
  g.set("objective one");
  g.startWindDown(GoalCause::turnBudget);
};

// One row of the transition table: a starting state, one trigger, and what must be true
// afterwards.
struct Transition {
  std::string name;
  GoalState from;
  std::function<void(GoalController&)> trigger;
  // The exact actions in the order written; an extra event fails the row just as a missing one
  // does.
  Actions events;
  std::optional<GoalStatus> status;  // none: no record afterwards
  // Not looked at when status is none, which is why the clear rows leave it out.
  GoalCause cause = GoalCause::set;
  bool windDown = false;
};

// Each operation that applies must write its events, leave the expected record, and put that same
// state into the last event.
TEST(GoalController, EveryTransitionWritesItsEvents) {
  auto setGoal = [](GoalController& g) { g.set("objective two"); };
  auto proposeAndApprove = [](GoalController& g) {
    // A failed ASSERT leaves only this lambda, not the test, so the checks after the trigger still
    // run.
    ASSERT_TRUE(g.propose("objective two"));
    // Approving arms the goal first and then notes the approval, so the rows expect "set" before
    // "approve".
    ASSERT_TRUE(g.approve());
  };
  auto pauseWith = [](GoalCause cause) { return [cause](GoalController& g) { g.pause(cause); }; };
  auto windDownWith = [](GoalCause cause) { return [cause](GoalController& g) { g.startWindDown(cause); }; };
  auto settle = [](GoalStatus s) { return [s](GoalController& g) { GoalControllerProbe::settle(g, s); }; };
  const GoalStatus A = GoalStatus::active, P = GoalStatus::paused;

  // Arming over nothing or over a finished goal gives the cause set, while arming over an active
  // or paused goal gives replace, although the event is "set" in both cases. A wind-down keeps the
  // status active until it ends; only then does "stop" pause the goal, still with the budget that
  // caused it.
  const std::vector<Transition> rows = {
      {"set from none", none, setGoal, {"set"}, A, GoalCause::set},
      {"set after complete", settled(GoalStatus::complete), setGoal, {"set"}, A, GoalCause::set},
      {"set after impossible", settled(GoalStatus::impossible), setGoal, {"set"}, A, GoalCause::set},
      {"set after blocked", settled(GoalStatus::blocked), setGoal, {"set"}, A, GoalCause::set},
      {"approve from none", none, proposeAndApprove, {"proposal", "set", "approve"}, A, GoalCause::set},
      {"approve after complete",
       settled(GoalStatus::complete),
       proposeAndApprove,
       {"proposal", "set", "approve"},
       A,
       GoalCause::set},
      {"set while active", active, setGoal, {"set"}, A, GoalCause::replace},
      {"set while paused", paused(GoalCause::pause), setGoal, {"set"}, A, GoalCause::replace},
      {"resume paused",
       paused(GoalCause::pause),
       [](GoalController& g) { EXPECT_TRUE(g.resume()); },
       {"resume"},
       A,
       GoalCause::resume},
      {"resume complete",
       settled(GoalStatus::complete),
       [](GoalController& g) { EXPECT_TRUE(g.resume()); },
       {"resume"},
       A,
       GoalCause::resume},
      {"resume impossible",
       settled(GoalStatus::impossible),
       [](GoalController& g) { EXPECT_TRUE(g.resume()); },
       {"resume"},
       A,
       GoalCause::resume},
      {"resume awaiting user",
       paused(GoalCause::awaitingUser),
       [](GoalController& g) { EXPECT_TRUE(g.resumeAwaitingUser()); },
       {"resume"},
       A,
       GoalCause::resume},
      {"user pause", active, pauseWith(GoalCause::pause), {"pause"}, P, GoalCause::pause},
      {"interrupt", active, pauseWith(GoalCause::interrupt), {"pause"}, P, GoalCause::interrupt},
      {"verifier failed", active, pauseWith(GoalCause::verifierFailed), {"pause"}, P, GoalCause::verifierFailed},
      {"no progress", active, pauseWith(GoalCause::noProgress), {"pause"}, P, GoalCause::noProgress},
      {"awaiting user", active, pauseWith(GoalCause::awaitingUser), {"pause"}, P, GoalCause::awaitingUser},
      {"checkpoint stalled",
       active,
       pauseWith(GoalCause::checkpointStalled),
       {"pause"},
       P,
       GoalCause::checkpointStalled},
      {"turn budget", active, windDownWith(GoalCause::turnBudget), {"wind_down"}, A, GoalCause::turnBudget, true},
      {"token budget", active, windDownWith(GoalCause::tokenBudget), {"wind_down"}, A, GoalCause::tokenBudget, true},
      {"active time", active, windDownWith(GoalCause::activeTime), {"wind_down"}, A, GoalCause::activeTime, true},
      {"wind-down ends",
       windingDown,
       [](GoalController& g) { g.finishWindDown(); },
       {"stop"},
       P,
       GoalCause::turnBudget},
      {"met", active, settle(GoalStatus::complete), {"complete"}, GoalStatus::complete, GoalCause::met},
      {"impossible",
       active,
       settle(GoalStatus::impossible),
       {"impossible"},
       GoalStatus::impossible,
       GoalCause::impossible},
      {"blocked", active, settle(GoalStatus::blocked), {"blocked"}, GoalStatus::blocked, GoalCause::blocked},
      {"clear active", active, [](GoalController& g) { g.clear(); }, {"clear"}, std::nullopt},
      {"clear paused", paused(GoalCause::pause), [](GoalController& g) { g.clear(); }, {"clear"}, std::nullopt},
      {"clear blocked", settled(GoalStatus::blocked), [](GoalController& g) { g.clear(); }, {"clear"}, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    GoalSession session;
    row.from(session.goal());
    // Drops the events of the starting state, so that only those of the trigger are compared.
    session.newGoalEvents();
    // Kept for the clear rows, where no record is left to compare the event with.
    const auto before = session.goal().record();
    row.trigger(session.goal());

    const auto payloads = session.newGoalEvents();
    Actions actions;
    for (const auto& p : payloads) actions.push_back(*p.at("action").asString());
    EXPECT_EQ(actions, row.events);
    const auto after = session.goal().record();
    // Fatal on a mismatch, because the checks below dereference whichever record is expected to
    // exist.
    ASSERT_EQ(after.has_value(), row.status.has_value());
    if (after) {
      EXPECT_EQ(after->status, *row.status);
      EXPECT_EQ(after->cause, row.cause);
      EXPECT_EQ(after->windDown, row.windDown);
    }
    // The last event carries the state as it now is; "clear" carries the record it dropped.
    const JSONObject& last = payloads.back();
    const GoalRecord& shown = after ? *after : *before;
    EXPECT_EQ(*last.at("id").asString(), shown.id);
    EXPECT_EQ(*last.at("status").asString(), statusText(shown.status));
    // The dropped record still has its old cause, but a clear event must say "clear" instead. For
    // a cleared paused goal the status reads "paused" and the cause "clear".
    EXPECT_EQ(*last.at("cause").asString(), after ? causeText(row.cause) : "clear");
    EXPECT_EQ(*last.at("wind_down").asBool(), row.windDown);
    session.expectRestoresLive();
  }
}

// The counterpart of the transition table: an operation that does not fit the state must write no
// event and leave the snapshot as it was.
TEST(GoalController, OperationsThatDoNotApplyWriteNothing) {
  struct NoOp {
    std::string name;
    GoalState from;
    std::function<void(GoalController&)> op;
  };
  auto pause = [](GoalController& g) { g.pause(GoalCause::pause); };
  auto resumeRefused = [](GoalController& g) { EXPECT_FALSE(g.resume()); };
  // The starting states are picked so that a wrongly applied operation would show. Pausing a goal
  // already paused with noProgress, for example, would turn its cause into pause and break the
  // snapshot comparison. A blocked goal refuses resume, unlike a complete or impossible one.
  const std::vector<NoOp> rows = {
      {"pause without goal", none, pause},
      {"pause paused", paused(GoalCause::noProgress), pause},
      {"pause complete", settled(GoalStatus::complete), pause},
      {"pause impossible", settled(GoalStatus::impossible), pause},
      {"pause blocked", settled(GoalStatus::blocked), pause},
      {"resume without goal", none, resumeRefused},
      {"resume active", active, resumeRefused},
      {"resume blocked", settled(GoalStatus::blocked), resumeRefused},
      {"resume for the user after the user's pause", paused(GoalCause::pause),
       [](GoalController& g) { EXPECT_FALSE(g.resumeAwaitingUser()); }},
      {"resume for the user while active", active, [](GoalController& g) { EXPECT_FALSE(g.resumeAwaitingUser()); }},
      {"clear without goal", none, [](GoalController& g) { g.clear(); }},
      {"approve with nothing pending", active, [](GoalController& g) { EXPECT_EQ(g.approve(), std::nullopt); }},
      {"reject with nothing pending", active, [](GoalController& g) { g.reject(); }},
      {"settle without goal", none, [](GoalController& g) { GoalControllerProbe::settle(g, GoalStatus::complete); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    GoalSession session;
    row.from(session.goal());
    session.newGoalEvents();
    // The whole snapshot is compared, not just the record, so a change to a pending proposal would
    // be noticed too.
    const GoalSnapshot before = session.goal().snapshot();
    row.op(session.goal());
    EXPECT_TRUE(session.newGoalEvents().empty());
    EXPECT_EQ(session.goal().snapshot(), before);
  }
}

// configureAtOnce() reports whether it did its work. It must decline when a goal is waiting for
// the user or when the lock is held elsewhere, and a refusal must leave the options alone.
TEST(GoalController, TheSetUpAtOnceIsDoneOnlyWhenNothingWaitsAndThenChangesOnlyTheOptions) {
  GoalOptions next;
  next.tokenBudget = 777;
  next.turnBudget = 9;
  const struct {
    const char* name;
    GoalState from;
    // Whether another thread holds the controller's lock during the call.
    bool lockedElsewhere;
    bool done;
  } rows[] = {
      {"no goal", none, false, true},
      {"active", active, false, true},
      {"paused by the user", paused(GoalCause::pause), false, true},
      {"complete", settled(GoalStatus::complete), false, true},
      {"waiting for the user", paused(GoalCause::awaitingUser), false, false},
      {"locked by another thread", none, true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    GoalSession session;
    row.from(session.goal());
    session.newGoalEvents();
    const GoalSnapshot before = session.goal().snapshot();
    // Starts as the opposite of the expected answer, so an attempt that never ran cannot pass.
    bool done = !row.done;
    const auto attempt = [&] { done = session.goal().configureAtOnce(next, std::nullopt); };
    if (row.lockedElsewhere) {
      // The call has to come back with false while the lock is still held; waiting for the lock
      // would never let the attempt finish.
      GoalControllerProbe::whileLockedElsewhere(session.goal(), attempt);
    } else {
      attempt();
    }
    EXPECT_EQ(done, row.done);
    // What configure() and a resume for the user would have done: nothing but the options.
    EXPECT_TRUE(session.newGoalEvents().empty());
    EXPECT_EQ(session.goal().snapshot(), before);
    // The options cannot be read from the snapshot, so a new goal is armed to show them: it takes
    // budgets 777 and 9 if the call was done, and the defaults if it was refused.
    const GoalRecord armed = session.goal().set("objective two");
    EXPECT_EQ(armed.tokenBudget, row.done ? 777 : GoalOptions{}.tokenBudget);
    EXPECT_EQ(armed.turnBudget, row.done ? 9 : GoalOptions{}.turnBudget);
  }
}

TEST(GoalController, TheSnapshotAtOnceIsTheSnapshotUnlessAnotherThreadHoldsTheLock) {
  GoalSession session;
  session.goal().set("objective one");
  EXPECT_EQ(session.goal().snapshotAtOnce(), std::optional<GoalSnapshot>(session.goal().snapshot()));
  // Starts with a value, so that finding it empty afterwards proves the call ran and returned
  // nothing.
  std::optional<GoalSnapshot> taken = GoalSnapshot{};
  GoalControllerProbe::whileLockedElsewhere(session.goal(), [&] { taken = session.goal().snapshotAtOnce(); });
  EXPECT_EQ(taken, std::nullopt);
}

// Pins the stored form of a goal event down to its text. A renamed, added or reordered payload key
// fails here.
TEST(GoalController, EventsAreWrittenExactly) {
  GoalOptions options;
  options.tokenBudget = 5000;
  options.turnBudget = 7;
  options.activeTimeMinutes = 10;
  GoalSession session(options);
  // Gives the time a fraction of a second, which separates the two stamps: the event's own
  // timestamp loses it, while updated_at in the payload keeps it as .123.
  session.clock->advance(123ms);
  const GoalRecord rec = session.goal().set("  keep the objective as given ");
  EXPECT_TRUE(ids::isCanonicalLowerUUID(rec.id));
  // Ten minutes become 10 * 60 * 1000 = 600,000 milliseconds.
  EXPECT_EQ(rec.activeTimeBudgetMS, 600'000);
  // set() keeps the surrounding spaces; propose() trims them.
  EXPECT_EQ(rec.objective, "  keep the objective as given ");

  const auto events = session.fixture.events();
  const SessionEvent& e = events.back();
  EXPECT_EQ(e.type, SessionEvent::Kind::goal);
  // Event uuids are upper case, whereas the record's id above is lower case.
  EXPECT_EQ(e.uuid, text::uppercased(e.uuid));
  EXPECT_EQ(e.uuid.size(), 36u);
  EXPECT_EQ(e.timestamp, std::chrono::floor<std::chrono::seconds>(session.clock->now()));  // stored in seconds
  const std::string payload(e.payload->text());
  // The keys stand in alphabetical order. The first event of a goal already has revision 1, and
  // its counters start at zero.
  EXPECT_EQ(payload,
            "{\"action\":\"set\",\"active_time_budget_ms\":600000,\"active_time_ms\":0,\"cause\":\"set\",\"id\":\"" +
                rec.id +
                "\",\"last_reason\":\"\",\"no_progress\":0,\"objective\":\"  keep the objective as given "
                "\",\"revision\":1,\"status\":\"active\",\"token_budget\":5000,\"tokens_used\":0,\"turn_budget\":7,"
                "\"turn_count\":0,\"updated_at\":\"" +
                isotime::formatMillis(session.clock->now()) + "\",\"wind_down\":false}");
  EXPECT_TRUE(payload.find(".123Z") != std::string::npos);
  // Nothing else rides on a goal event.
  SessionEvent bare = e;
  // With the payload taken away, the event must equal one that has nothing but type, uuid and
  // timestamp.
  bare.payload.reset();
  SessionEvent expected;
  expected.type = SessionEvent::Kind::goal;
  expected.uuid = e.uuid;
  expected.timestamp = e.timestamp;
  EXPECT_EQ(bare, expected);

  // Every event stamps the record's updatedAt anew.
  session.clock->advance(2s);
  session.goal().pause(GoalCause::pause);
  EXPECT_EQ(session.goal().record()->updatedAt, session.clock->now());
  EXPECT_EQ(*session.newGoalEvents().back().at("updated_at").asString(), isotime::formatMillis(session.clock->now()));
  // configure does not touch an armed goal's budgets.
  session.goal().configure(GoalOptions{}, std::nullopt);
  // The budgets were fixed when the goal was armed: 5000 stays although the options now hold the
  // defaults. Only the next set() below picks those up.
  EXPECT_EQ(session.goal().record()->tokenBudget, 5000);
  EXPECT_EQ(session.goal().record()->activeTimeBudgetMS, 600'000);
  EXPECT_EQ(session.goal().set("next").tokenBudget, GoalOptions::defaultTokenBudget);
}

// Winding down with no goal still writes its events, unlike pause() and clear(), but there are no
// record fields to add to them.
TEST(GoalController, WithoutARecordEventsCarryOnlyTheirAction) {
  GoalSession session;
  ASSERT_TRUE(session.goal().propose("  write the docs \n"));
  session.goal().startWindDown(GoalCause::tokenBudget);
  session.goal().finishWindDown();
  session.goal().reject();
  const auto payloads = session.newGoalEvents();
  ASSERT_EQ(payloads.size(), 4u);
  // The proposal adds its objective, trimmed of the spaces and the newline it was given with.
  EXPECT_EQ(JSONValue(payloads[0]).jsonString(), R"({"action":"proposal","objective":"write the docs"})");
  EXPECT_EQ(JSONValue(payloads[1]).jsonString(), R"({"action":"wind_down"})");
  EXPECT_EQ(JSONValue(payloads[2]).jsonString(), R"({"action":"stop"})");
  EXPECT_EQ(JSONValue(payloads[3]).jsonString(), R"({"action":"reject"})");
  // After the reject nothing remains: neither the proposal nor the wind-down has left any state.
  EXPECT_EQ(session.goal().snapshot(), GoalSnapshot{});
}

// Pins which refusal wins when several apply, and that a refused proposal writes no event.
TEST(GoalController, ProposeRefusesInOrder) {
  GoalSession session;
  GoalController& g = session.goal();
  std::string long600;
  // Each round adds one character of three bytes, 1800 bytes in all. The limit counts bytes, so
  // 600 such characters are refused.
  for (int i = 0; i < 600; ++i) long600 += "\xED\x95\x9C";
  struct Refusal {
    std::string objective;
    std::string_view message;
  };
  const std::vector<Refusal> refusals = {
      {" \n\t ", "propose_goal: objective is required"},
      {"", "propose_goal: objective is required"},
      {long600, "propose_goal: objective exceeds 1500 characters"},
      {std::string(1501, 'x'), "propose_goal: objective exceeds 1500 characters"},
  };
  for (const auto& r : refusals) EXPECT_EQ(g.propose(r.objective).error().message, r.message);
  // The length is measured after trimming: 1503 bytes go in, and the 1500 that remain are just
  // within the limit.
  EXPECT_TRUE(g.propose("  " + std::string(1500, 'x') + "\n"));
  EXPECT_EQ(g.snapshot().pending->objective, std::string(1500, 'x'));
  EXPECT_EQ(g.propose("another").error().message, "propose_goal: a proposal is already pending approval");
  g.reject();
  // The reject above cleared the pending proposal, so from here on it is the goal that stands in
  // the way; a paused one does so as well.
  g.set("armed");
  g.pause(GoalCause::pause);
  EXPECT_EQ(g.propose("another").error().message,
            "propose_goal: a goal is already set \u2014 suggest /goal set or /goal edit with the revised objective "
            "instead");
  // A goal is set here too, yet the length is what gets reported, because it is checked first.
  EXPECT_EQ(g.propose(long600).error().message, "propose_goal: objective exceeds 1500 characters");
  const Actions written = {"proposal", "reject", "set", "pause"};
  EXPECT_EQ(session.newActions(), written);

  // A finished goal does not stand in the way; the proposal event then carries the record.
  GoalControllerProbe::settle(g, GoalStatus::complete);
  // The new proposal waits beside the finished record and does not replace it, as the objective
  // "armed" below shows.
  ASSERT_TRUE(g.propose("follow-up"));
  const auto payloads = session.newGoalEvents();
  EXPECT_EQ(*payloads.back().at("action").asString(), "proposal");
  EXPECT_EQ(*payloads.back().at("objective").asString(), "follow-up");
  EXPECT_EQ(*payloads.back().at("status").asString(), "complete");
  EXPECT_EQ(g.record()->objective, "armed");
}

// An objective proposal belongs to the session and outlives a set(), while a terminal proposal
// speaks about the current goal and is dropped with it.
TEST(GoalController, PendingProposalsAcrossSetApproveAndReject) {
  GoalSession session;
  GoalController& g = session.goal();
  // An objective proposal survives a set and is approved afterwards.
  ASSERT_TRUE(g.propose("proposed"));
  g.set("set by the user");
  ASSERT_TRUE(g.snapshot().pending);
  // Approving works over a paused goal too, and counts as replacing it.
  g.pause(GoalCause::pause);
  const auto approved = g.approve();
  ASSERT_TRUE(approved);
  EXPECT_EQ(approved->objective, "proposed");
  EXPECT_EQ(approved->cause, GoalCause::replace);
  EXPECT_EQ(g.snapshot().pending, std::nullopt);

  // A terminal proposal is neither approved nor carried over to a new goal.
  const std::string fact = session.appendMessage(Role::user, {ToolResultBlock{"t", "tests pass", false}});
  ASSERT_TRUE(g.update("complete", "all green", {fact}, ""));
  // approve() takes only objective proposals. The terminal one is left pending, not consumed.
  EXPECT_EQ(g.approve(), std::nullopt);
  EXPECT_EQ(g.snapshot().pending->kind, "complete");
  session.newActions();
  g.set("a new goal");
  EXPECT_EQ(g.snapshot().pending, std::nullopt);
  session.expectRestoresLive();

  ASSERT_TRUE(g.update("blocked", "needs a key", {fact}, "authority"));
  g.reject();
  EXPECT_EQ(g.snapshot().pending, std::nullopt);
  // Counted from the drain before the new goal was set, so the first terminal proposal is not in
  // the list.
  const Actions written = {"set", "terminal_proposal", "reject"};
  EXPECT_EQ(session.newActions(), written);
}

// The observer must be called after the event is stored and outside the lock, and calls it makes
// into the controller must be heard in order.
TEST(GoalController, ObserverHearsEveryEventInOrderWithoutTheLock) {
  GoalSession session;
  struct Heard {
    std::string action;
    GoalSnapshot snapshot;
    // Read through the controller from inside the observer, beside the snapshot that was handed
    // over.
    GoalSnapshot readBack;
    bool onDisk = false;
  };
  std::vector<Heard> heard;
  // The observer needs the controller it is being passed to, so it goes through this pointer. It
  // must be set before the first operation that writes an event.
  GoalController* self = nullptr;
  GoalController g(
      session.fixture.store, session.fixture.id, GoalOptions{},
      [&](const SessionEvent& event, const GoalSnapshot& snapshot) {
        bool onDisk = false;
        // Looks for the event's uuid in the stored session, which shows it was written before the
        // observer was told.
        for (const auto& e : session.fixture.events()) onDisk = onDisk || e.uuid == event.uuid;
        // snapshot() needs the controller's lock, so this would hang if the observer were called
        // with the lock held.
        heard.push_back({*event.payload->value().find("action")->asString(), snapshot, self->snapshot(), onDisk});
        // An operation called from the observer is told in its turn, after this one.
        if (heard.size() == 2) {
          // Runs while "pause" is being told. Its "resume" must become the third event, ahead of
          // the clear() that the test calls later.
          EXPECT_TRUE(self->resume());
        }
      },
      session.clock);
  self = &g;
  // The run starts before the goal is set, so the goal is active from the moment it is armed and
  // activeSince equals the clock's time.
  g.startRun();
  g.set("observed");
  g.pause(GoalCause::pause);
  g.clear();
  ASSERT_EQ(heard.size(), 4u);
  const std::vector<std::string> actions = {heard[0].action, heard[1].action, heard[2].action, heard[3].action};
  EXPECT_EQ(actions, (std::vector<std::string>{"set", "pause", "resume", "clear"}));
  for (const auto& h : heard) EXPECT_TRUE(h.onDisk) << h.action;
  EXPECT_EQ(heard[0].snapshot.record->status, GoalStatus::active);
  EXPECT_EQ(heard[0].snapshot.activeSince, session.clock->now());
  EXPECT_EQ(heard[1].snapshot.record->status, GoalStatus::paused);
  EXPECT_EQ(heard[3].snapshot.record, std::nullopt);
  EXPECT_EQ(heard[3].readBack.record, std::nullopt);
}

// The session id does not exist, so the event cannot be stored. The goal must change in memory all
// the same, and the observer must still hear of it.
TEST(GoalController, AFailedAppendKeepsTheChange) {
  GoalSession session;
  int told = 0;
  // Counts only calls whose snapshot has a record, so the expected 1 also shows that the observer
  // saw the new goal.
  GoalController g(
      session.fixture.store, "no-such-session", GoalOptions{},
      [&](const SessionEvent&, const GoalSnapshot& s) { told += s.record ? 1 : 0; }, session.clock);
  g.set("kept in memory");
  EXPECT_EQ(told, 1);
  EXPECT_EQ(g.record()->objective, "kept in memory");
  EXPECT_EQ(g.stateJSON().find("\"active\":true") != std::string::npos, true);
}

}  // namespace
}  // namespace quv::goals
