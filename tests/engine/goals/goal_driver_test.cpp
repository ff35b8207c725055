/*
 * Calls nextTurn() the way a run does at the end of a turn and checks what comes back: a prompt to
 * go on with, or nothing when the run should end. Driver scripts the verifier's answers, so each
 * test queues verdicts, takes turns and then reads the events, the record and the number of
 * verifier calls. The turn count and usage handed to a turn are totals of the current run, not
 * increments. The first group of tests covers ordinary turns, counting and verifier failures; the
 * second covers verdicts on terminal proposals, which follow rules of their own.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <future>

#include "engine/goals/goal_controller.h"
#include "engine/goals/goal_prompts.h"
#include "goal_driver_support.h"

namespace quv::goals {
namespace {

using namespace std::chrono_literals;
using Actions = std::vector<std::string>;
using test::Script;
using test::ScriptStep;

constexpr GoalStatus A = GoalStatus::active, P = GoalStatus::paused;

// A zero budget is never spent. In the token budget row below the turn budget is 0 after one turn,
// and the goal still winds down for its tokens.
GoalOptions budgets(std::int64_t turns, std::int64_t tokens = 0, std::int64_t minutes = 0) {
  GoalOptions o;
  o.turnBudget = turns;
  o.tokenBudget = tokens;
  o.activeTimeMinutes = minutes;
  return o;
}

// One row of the turn table. Fields left out keep defaults that mean nothing happened: no prompt,
// no events, no record.
struct Row {
  std::string name;
  GoalOptions options;
  std::function<void(Driver&)> before;  // brings the goal into the situation
  // Answers for the turn under test only. Their number is also the number of verifier calls the
  // turn must make, so an empty list means the verifier is not asked.
  std::vector<Script> verifier;
  // Tool calls since the previous turn; with 0, a not_met verdict counts towards no progress.
  std::int64_t segmentTools = 0;
  std::int64_t turns = 1;
  Usage usage;
  std::optional<std::string_view> prompt;  // the kind of prompt returned; none: nothing
  Actions events;
  std::optional<GoalStatus> status;  // none: no record
  GoalCause cause = GoalCause::set;
  bool windDown = false;
};

// The rows also fix the order of the checks. A wind-down in progress ends first, then the active
// time is looked at, then the verifier is asked, and the turn and token budgets matter only after
// a not_met verdict.
TEST(GoalTurn, OneCallInEachSituation) {
  const auto armed = [](Driver& d) { d.arm(); };
  const auto notMetTwice = [](Driver& d) {
    d.arm();
    d.verifier->add(verdict("not_met"));
    d.verifier->add(verdict("not_met"));
    // The first two verdicts without tool calls must still give a prompt; it is the third that
    // pauses the goal.
    ASSERT_TRUE(d.turn(0, 1));
    ASSERT_TRUE(d.turn(0, 2));
  };
  // Budgets are spent when reached, not only when passed. In the token row the run used 80 + 5 =
  // 85 tokens, and the verifier's 15 bring it to exactly 100. A met verdict completes the goal
  // even at turn 5 of a budget of 2.
  const std::vector<Row> rows = {
      {.name = "no goal", .before = [](Driver& d) { d.goal().startRun(); }},
      {.name = "a paused goal",
       .before =
           [](Driver& d) {
             d.arm();
             d.goal().pause(GoalCause::pause);
           },
       .status = P,
       .cause = GoalCause::pause},
      {.name = "the hand-off turn ended",
       .before =
           [](Driver& d) {
             d.arm();
             d.goal().startWindDown(GoalCause::turnBudget);
           },
       .events = {"stop"},
       .status = P,
       .cause = GoalCause::turnBudget},
      {.name = "the active time spent",
       .options = budgets(0, 0, 1),
       .before =
           [](Driver& d) {
             d.arm();
             // Exactly the one minute allowed, which already counts as spent. No verifier answer
             // is queued, since none may be asked for.
             d.clock->advance(60s);
           },
       .prompt = "wind_down",
       .events = {"wind_down"},
       .status = A,
       .cause = GoalCause::activeTime,
       .windDown = true},
      {.name = "the verifier failed",
       .before = armed,
       .verifier = {Script{ScriptStep::Fail{ProviderError::http(500, "down")}}},
       .events = {"pause"},
       .status = P,
       .cause = GoalCause::verifierFailed},
      {.name = "met",
       .before = armed,
       .verifier = {verdict("met")},
       .events = {"verdict", "complete"},
       .status = GoalStatus::complete,
       .cause = GoalCause::met},
      {.name = "impossible",
       .before = armed,
       .verifier = {verdict("impossible")},
       .events = {"verdict", "impossible"},
       .status = GoalStatus::impossible,
       .cause = GoalCause::impossible},
      {.name = "waiting",
       .before = armed,
       .verifier = {verdict("waiting")},
       .events = {"verdict", "pause"},
       .status = P,
       .cause = GoalCause::awaitingUser},
      {.name = "not_met with the turn budget spent",
       .options = budgets(10),
       .before = armed,
       .verifier = {verdict("not_met")},
       .segmentTools = 1,
       .turns = 10,
       .prompt = "wind_down",
       .events = {"verdict", "wind_down"},
       .status = A,
       .cause = GoalCause::turnBudget,
       .windDown = true},
      {.name = "not_met with the token budget spent by the verifier's tokens",
       .options = budgets(0, 100),
       .before = armed,
       .verifier = {verdict("not_met")},
       .segmentTools = 1,
       .usage = Usage{80, 5},
       .prompt = "wind_down",
       .events = {"verdict", "wind_down"},
       .status = A,
       .cause = GoalCause::tokenBudget,
       .windDown = true},
      {.name = "the third not_met without tool calls",
       .before = notMetTwice,
       .verifier = {verdict("not_met")},
       .turns = 3,
       .events = {"verdict", "pause"},
       .status = P,
       .cause = GoalCause::noProgress},
      {.name = "not_met otherwise",
       .before = armed,
       .verifier = {verdict("not_met")},
       .segmentTools = 1,
       .prompt = "continue",
       .events = {"verdict"},
       .status = A},
      {.name = "met past the turn budget",
       .options = budgets(2),
       .before = armed,
       .verifier = {verdict("met")},
       .turns = 5,
       .events = {"verdict", "complete"},
       .status = GoalStatus::complete,
       .cause = GoalCause::met},
      {.name = "a complete proposal over a spent turn budget",
       .options = budgets(1),
       .before =
           [](Driver& d) {
             d.arm();
             // The proposal is judged although turn 3 is past the budget of 1, so a finished goal
             // is not wound down instead.
             d.propose("complete");
           },
       .verifier = {verdict("met")},
       .segmentTools = 1,
       .turns = 3,
       .events = {"verdict", "complete"},
       .status = GoalStatus::complete,
       .cause = GoalCause::met},
      {.name = "a spent active time over a proposal",
       .options = budgets(0, 0, 1),
       .before =
           [](Driver& d) {
             d.arm();
             d.propose("complete");
             // Spent active time comes even before a pending proposal: the goal winds down and the
             // verifier is not called.
             d.clock->advance(61s);
           },
       .segmentTools = 1,
       .turns = 3,
       .prompt = "wind_down",
       .events = {"wind_down"},
       .status = A,
       .cause = GoalCause::activeTime,
       .windDown = true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Driver d(row.options);
    row.before(d);
    // The set-up may have called the verifier already, as notMetTwice does, so only the difference
    // is compared.
    const std::size_t callsBefore = d.verifierCalls();
    // Queued after the set-up, which would otherwise use up these answers.
    for (const Script& s : row.verifier) d.verifier->add(s);
    d.newActions();
    const auto next = d.turn(row.segmentTools, row.turns, row.usage);
    EXPECT_EQ(d.newActions(), row.events);
    EXPECT_EQ(d.verifierCalls() - callsBefore, row.verifier.size());
    const auto rec = d.goal().record();
    ASSERT_EQ(rec.has_value(), row.status.has_value());
    if (rec) {
      EXPECT_EQ(rec->status, *row.status);
      EXPECT_EQ(rec->cause, row.cause);
      EXPECT_EQ(rec->windDown, row.windDown);
    }
    // Fatal on a mismatch, because the prompt is dereferenced below.
    ASSERT_EQ(next.has_value(), row.prompt.has_value());
    if (row.prompt == "continue") {
      // "r" is the reason that verdict() gives when none is passed.
      EXPECT_EQ(*next, continuationPrompt(*rec, "r"));
    }
    if (row.prompt == "wind_down") {
      EXPECT_EQ(*next, windDownPrompt(*rec));
    }
    d.expectRestoresLive();
  }
}

// A turn on a paused goal must leave its counters alone, and must not move the mark from which the
// run is counted either.
TEST(GoalTurn, NothingIsCountedForAGoalThatIsNotDriven) {
  Driver d;
  d.arm();
  d.goal().pause(GoalCause::pause);
  EXPECT_FALSE(d.turn(2, 7, Usage{500, 500}));
  EXPECT_EQ(d.goal().record()->turnCount, 0);
  EXPECT_EQ(d.goal().record()->tokensUsed, 0);
  ASSERT_TRUE(d.goal().resume());
  d.verifier->add(verdict("not_met"));
  // The totals include the 7 turns and 1000 tokens of the refused call. All 9 turns and 1200
  // tokens are charged now, not just the 2 and 200 since then.
  ASSERT_TRUE(d.turn(2, 9, Usage{600, 600}));  // the run's totals: all of them count now
  EXPECT_EQ(d.goal().record()->turnCount, 9);
  EXPECT_EQ(d.goal().record()->tokensUsed, 1200 + verdictTokens);
}

// Successive turns hand in growing totals, so the goal must add only the difference, and
// startRun() must begin the comparison again from zero.
TEST(GoalTurn, EachRunIsCountedOnceAndActiveTimeOnlyWithinRuns) {
  Driver d;
  d.arm();
  for (int i = 0; i < 4; ++i) d.verifier->add(verdict("not_met"));
  d.clock->advance(5s);
  ASSERT_TRUE(d.turn(1, 3, Usage{100, 50, 1.5, 9000, 9000}));  // cache tokens do not count
  // Of the usage only 100 + 50 = 150 tokens count; the verifier's 15 make it 165.
  EXPECT_EQ(d.goal().record()->turnCount, 3);
  EXPECT_EQ(d.goal().record()->tokensUsed, 150 + verdictTokens);
  EXPECT_EQ(d.goal().record()->activeTimeMS, 5000);
  d.clock->advance(2500ms);
  ASSERT_TRUE(d.turn(1, 5, Usage{300, 60}));  // only what the run did since
  // The total rose from 3 to 5, so two turns are added. Tokens go to 360 for the run plus two
  // verdicts of 15, which is 390.
  EXPECT_EQ(d.goal().record()->turnCount, 5);
  EXPECT_EQ(d.goal().record()->tokensUsed, 360 + 2 * verdictTokens);
  EXPECT_EQ(d.goal().record()->activeTimeMS, 7500);

  d.clock->advance(1h);  // between runs
  // Starting a run sets the beginning of active time anew, so the hour before it is not charged:
  // 7500 ms grow by one second to 8500.
  d.goal().startRun();
  d.clock->advance(1s);
  ASSERT_TRUE(d.turn(1, 2, Usage{10, 10}));
  // The new run's 2 turns are added to the 5 of the first run, although 2 is lower than the last
  // total seen.
  EXPECT_EQ(d.goal().record()->turnCount, 7);
  EXPECT_EQ(d.goal().record()->tokensUsed, 380 + 3 * verdictTokens);
  EXPECT_EQ(d.goal().record()->activeTimeMS, 8500);
}

// Three not_met verdicts in a row without tool calls pause the goal; a single tool call in between
// sets the count back to zero.
TEST(GoalTurn, AToolCallBetweenNotMetVerdictsStartsTheCountAgain) {
  Driver d;
  d.arm();
  for (int i = 0; i < 6; ++i) d.verifier->add(verdict("not_met"));
  ASSERT_TRUE(d.turn(0, 1));
  ASSERT_TRUE(d.turn(0, 2));
  EXPECT_EQ(d.goal().record()->noProgressTurns, 2);
  ASSERT_TRUE(d.turn(1, 3));
  EXPECT_EQ(d.goal().record()->noProgressTurns, 0);
  ASSERT_TRUE(d.turn(0, 4));
  ASSERT_TRUE(d.turn(0, 5));
  // The third in a row since the reset, though the fifth without tool calls overall.
  EXPECT_FALSE(d.turn(0, 6));
  EXPECT_EQ(d.goal().record()->cause, GoalCause::noProgress);
  d.expectRestoresLive();
  // The count is part of what is stored, so a controller opened afresh on the session still has
  // it.
  EXPECT_EQ(d.reopen()->record()->noProgressTurns, 3);
}

TEST(GoalTurn, TheWindDownTurnEndsWithStop) {
  Driver d(budgets(10));
  d.arm();
  d.verifier->add(verdict("not_met", "more to do"));
  // Turn 10 reaches the budget of 10, so the not_met verdict leads to the hand-off prompt and not
  // to a continuation.
  const auto windDown = d.turn(1, 10);
  ASSERT_TRUE(windDown);
  EXPECT_EQ(promptKind(*windDown), "wind_down");
  d.newActions();
  EXPECT_FALSE(d.turn(0, 11));  // the hand-off turn: no verifier call
  EXPECT_EQ(d.newActions(), Actions{"stop"});
  EXPECT_EQ(d.verifierCalls(), 1u);
  EXPECT_EQ(d.goal().record()->status, P);
  EXPECT_EQ(d.goal().record()->cause, GoalCause::turnBudget);
  // The hand-off turn is counted as well, although it lies past the budget.
  EXPECT_EQ(d.goal().record()->turnCount, 11);
  // Ending the wind-down does not overwrite the reason of the last verdict.
  EXPECT_EQ(d.goal().record()->lastReason, "more to do");
}

// Whatever keeps the verifier from giving a usable verdict, the goal is paused with verifierFailed
// and says why. Decisions are matched exactly, so "NOT_MET" is an unknown one.
TEST(GoalTurn, VerifierFailuresBecomeTheLastReason) {
  struct Failure {
    std::string name;
    std::function<void(Driver&)> setUp;
    // Empty when the exact wording is not pinned; the test then asks only that some reason was
    // recorded.
    std::string reason;
  };
  const std::vector<Failure> failures = {
      {"no verifier", [](Driver& d) { d.goal().configure(d.options, std::nullopt); }, "goal: no verifier provider"},
      {"a verifier without a provider",
       [](Driver& d) {
         d.goal().configure(d.options, GoalVerifierTarget{nullptr, "judge"});
       },
       "goal: no verifier provider"},
      {"an answer in capitals", [](Driver& d) { d.verifier->add(verdict("NOT_MET")); },
       "goal: verifier: unknown decision: NOT_MET"},
      {"an unreadable transcript",
       [](Driver& d) { std::ofstream(*d.fixture.store.transcriptPath(d.fixture.id), std::ios::app) << "{not json}\n"; },
       ""},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    Driver d;
    d.arm();
    // Done after arming, so the failure meets a goal that is already being driven.
    f.setUp(d);
    EXPECT_FALSE(d.turn(0, 1));
    const auto rec = d.goal().record();
    EXPECT_EQ(rec->status, P);
    EXPECT_EQ(rec->cause, GoalCause::verifierFailed);
    if (!f.reason.empty()) {
      EXPECT_EQ(rec->lastReason, f.reason);
    }
    EXPECT_FALSE(rec->lastReason.empty());
  }
}

// Stopping the run is not a failure of the verifier: the cause must be interrupt, on the ordinary
// path as on the proposal path.
TEST(GoalTurn, CancellingTheRunPausesWithInterrupt) {
  for (bool proposal : {false, true}) {
    SCOPED_TRACE(proposal ? "proposal verdict" : "ordinary verdict");
    Driver d;
    d.arm();
    if (proposal) d.propose("complete");
    d.verifier->add(Script{ScriptStep::Stall{}});
    d.newActions();
    std::stop_source stop;
    // The turn blocks on the stalled verifier, so it runs on a thread of its own while the test
    // acts.
    auto pending = std::async(std::launch::async, [&] { return d.turn(0, 1, {}, stop.get_token()); });
    // Makes sure the call is under way; a stop requested earlier would test a turn that had not
    // reached the verifier.
    ASSERT_TRUE(d.clock->waitForSleeps(1));  // the verifier's timer runs
    stop.request_stop();
    EXPECT_FALSE(pending.get());
    EXPECT_EQ(d.newActions(), Actions{"pause"});
    EXPECT_EQ(d.goal().record()->cause, GoalCause::interrupt);
    EXPECT_EQ(d.goal().record()->lastReason, "goal: verifier stream: cancelled");
    // A proposal whose judging was cut short is dropped, not kept for the next turn.
    EXPECT_FALSE(d.goal().snapshot().pending);
  }
}

TEST(GoalTurn, TheVerifierTimesOutAfterThirtySeconds) {
  Driver d;
  d.arm();
  d.verifier->add(Script{ScriptStep::Stall{}});
  auto pending = std::async(std::launch::async, [&] { return d.turn(0, 1); });
  // The timer has to be asleep before the clock moves. If it started afterwards, it would count
  // its thirty seconds from the later time and the turn would never return.
  ASSERT_TRUE(d.clock->waitForSleeps(1));
  EXPECT_EQ(d.clock->advance(30s), 1);
  EXPECT_FALSE(pending.get());
  EXPECT_EQ(d.goal().record()->cause, GoalCause::verifierFailed);
  EXPECT_EQ(d.goal().record()->lastReason, "goal: verifier timed out after 30s");
}

// One row of the proposal table: what was filed, how the verifier decided, and what the goal looks
// like afterwards.
struct ProposalRow {
  std::string name;
  std::string kind;
  // The kind filed with the proposal, as opposed to controllerBlockerKind, which the snapshot must
  // show after the verdict.
  std::string blockerKind;
  std::string decision;
  bool prompt;
  Actions events;
  GoalStatus status;
  GoalCause cause;
  std::string controllerBlockerKind;
};

// Here "met" means that the proposal holds, so it ends the goal as complete or as blocked,
// whichever was proposed.
TEST(GoalProposalVerdict, OutcomesByDecisionAndKind) {
  // "impossible" does not end the goal on this path; it rejects the proposal just as not_met does
  // and the goal goes on. A blocked proposal without a kind ends as "external", and a rejected one
  // leaves no kind behind.
  const std::vector<ProposalRow> rows = {
      {"waiting", "complete", "", "waiting", false, {"verdict", "pause"}, P, GoalCause::awaitingUser, ""},
      {"met on complete",
       "complete",
       "",
       "met",
       false,
       {"verdict", "complete"},
       GoalStatus::complete,
       GoalCause::met,
       ""},
      {"met on blocked",
       "blocked",
       "authority",
       "met",
       false,
       {"verdict", "blocked"},
       GoalStatus::blocked,
       GoalCause::blocked,
       "authority"},
      {"met on blocked without a kind",
       "blocked",
       "",
       "met",
       false,
       {"verdict", "blocked"},
       GoalStatus::blocked,
       GoalCause::blocked,
       "external"},
      {"not_met on complete", "complete", "", "not_met", true, {"verdict"}, A, GoalCause::set, ""},
      {"impossible on a proposal", "complete", "", "impossible", true, {"verdict"}, A, GoalCause::set, ""},
      {"not_met on blocked", "blocked", "external", "not_met", true, {"verdict"}, A, GoalCause::set, ""},
  };
  for (const ProposalRow& row : rows) {
    SCOPED_TRACE(row.name);
    Driver d(budgets(1, 1));  // budgets spent: not looked at on this path
    d.arm();
    d.propose(row.kind, "my reason", row.blockerKind);
    d.verifier->add(verdict(row.decision, "judged"));
    d.newActions();
    // Turn 4 and 100 tokens are far past both budgets of 1, yet no row winds down.
    const auto next = d.turn(0, 4, Usage{50, 50});
    EXPECT_EQ(d.newActions(), row.events);
    const auto snap = d.goal().snapshot();
    EXPECT_FALSE(snap.pending);
    EXPECT_EQ(snap.record->status, row.status);
    EXPECT_EQ(snap.record->cause, row.cause);
    // The turn had no tool calls, but a verdict on a proposal does not count towards no progress.
    EXPECT_EQ(snap.record->noProgressTurns, 0);
    EXPECT_EQ(snap.record->lastReason, "judged");
    // 50 + 50 from the run and 15 from the verifier make 115.
    EXPECT_EQ(snap.record->tokensUsed, 100 + verdictTokens);
    EXPECT_EQ(snap.blockerKind, row.controllerBlockerKind);
    ASSERT_EQ(next.has_value(), row.prompt);
    if (next) {
      EXPECT_EQ(*next, continuationPrompt(*snap.record, "judged"));
    }
    d.expectRestoresLive();
  }
}

// Rejections are counted for as long as the blocked reason stays the same; the third one ends the
// goal as blocked although the verifier said not_met.
TEST(GoalProposalVerdict, TheSameBlockedReasonRejectedThreeTimesEndsBlockedRepeated) {
  Driver d;
  d.arm();
  // Files a blocked proposal, has it turned down, and returns the prompt, which is empty once the
  // goal has ended.
  auto reject = [&](const std::string& reason) {
    d.propose("blocked", reason, "external");
    d.verifier->add(verdict("not_met"));
    return d.turn(1, 1);
  };
  EXPECT_TRUE(reject("no key"));
  EXPECT_TRUE(reject("no key"));
  EXPECT_TRUE(reject("no key!"));  // another reason: the count starts again
  EXPECT_TRUE(reject("no key!"));
  d.propose("complete", "no key!");  // a complete proposal leaves the count alone
  d.verifier->add(verdict("not_met"));
  EXPECT_TRUE(d.turn(1, 1));
  d.newActions();
  // "no key!" was rejected twice before, and the complete proposal in between did not count
  // although its reason was the same. This is the third time.
  EXPECT_FALSE(reject("no key!"));
  EXPECT_EQ(d.newActions(), (Actions{"terminal_proposal", "verdict", "blocked"}));
  EXPECT_EQ(d.goal().record()->status, GoalStatus::blocked);
  // "repeated" takes the place of the kind "external" that was filed.
  EXPECT_EQ(d.goal().snapshot().blockerKind, "repeated");

  d.goal().set("another");  // the count outlives the goal
  d.goal().startRun();
  // With the count still standing, a single rejection of the same reason is enough to block the
  // new goal.
  EXPECT_FALSE(reject("no key!"));
  EXPECT_EQ(d.goal().snapshot().blockerKind, "repeated");
}

TEST(GoalProposalVerdict, AFailureDropsTheProposalAndPauses) {
  Driver d;
  d.arm();
  d.propose("complete");
  // "done" is not a decision the verifier may give, so the answer counts as a failure.
  d.verifier->add(verdict("done"));
  d.newActions();
  EXPECT_FALSE(d.turn(0, 1));
  // A failed verification writes no "verdict" event, only the pause.
  EXPECT_EQ(d.newActions(), Actions{"pause"});
  EXPECT_EQ(d.goal().record()->cause, GoalCause::verifierFailed);
  EXPECT_EQ(d.goal().record()->lastReason, "goal: verifier: unknown decision: done");
  EXPECT_FALSE(d.goal().snapshot().pending);
  d.expectRestoresLive();
}

}  // namespace
}  // namespace quv::goals
