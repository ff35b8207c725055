/*
 * Checks what a goal can cite as evidence and how a request to end the goal is judged against it.
 * A small session is filled with messages, and the catalogue built from them is compared entry by
 * entry: uuid, proof kind, turn and preview. update() is then called with references into that
 * catalogue, first with input it refuses, then with input it queues as the pending proposal.
 * newGoalEvents() hands over the goal events written since its last call, so an earlier call keeps
 * setup events out of later checks.
 */
#include <gtest/gtest.h>

#include "engine/goals/goal_catalog.h"
#include "engine/goals/goal_controller.h"
#include "goal_test_support.h"

namespace quv::goals {
namespace {

// Keeps the catalogue's order, so comparing the result with a list checks the order of the entries
// too.
std::vector<std::string> uuidsOf(const std::vector<GoalEvidence>& catalog) {
  std::vector<std::string> out;
  for (const auto& e : catalog) out.push_back(e.uuid);
  return out;
}

// A session with an active goal and one record of each proof kind (and some that prove nothing).
struct EvidenceSession : GoalSession {
  // The goal is set before the messages are added, so its own event comes ahead of them in the
  // transcript. The tool call and the message that starts with an image have no proof kind, which
  // leaves three citable records out of five messages.
  EvidenceSession() {
    goal().set("ship the release");
    asked = appendMessage(Role::user, {TextBlock{"please ship it"}});
    appendMessage(Role::assistant, {ToolUseBlock{"t1", "Bash", JSONObject{{"command", "make"}}}});
    fact = appendMessage(Role::user, {ToolResultBlock{"t1", "build ok", false}});
    appendMessage(Role::user, {ImageBlock{"image/png", "AAAA"}, TextBlock{"look"}});
    said = appendMessage(Role::assistant, {TextBlock{"Built and tagged."}});
    // Takes the "set" event out of the queue. Without this, RefusesInOrder could not expect an
    // empty list after its refusals.
    newGoalEvents();
  }
  std::string asked, fact, said;
};

TEST(GoalCatalog, ListsProvingEventsAfterTheCursor) {
  EvidenceSession s;
  // Pausing and resuming write goal events behind the messages. Those events prove nothing, so the
  // catalogue must still hold just the three messages.
  s.goal().pause(GoalCause::pause);
  s.goal().resume();
  const auto catalog = s.goal().catalog();
  ASSERT_EQ(uuidsOf(catalog), (std::vector<std::string>{s.asked, s.fact, s.said}));
  EXPECT_EQ(catalog[0], (GoalEvidence{s.asked, "user_input", 0, "please ship it"}));
  EXPECT_EQ(catalog[1], (GoalEvidence{s.fact, "external_fact", 0, "[tool_result] build ok"}));
  EXPECT_EQ(catalog[2], (GoalEvidence{s.said, "delivered_output", 0, "Built and tagged."}));

  // After a checkpoint only later events are listed; with the cursor's event gone, none are.
  GoalControllerProbe::checkpoint(s.goal(), s.fact, {});
  EXPECT_EQ(uuidsOf(s.goal().catalog()), (std::vector<std::string>{s.said}));
  GoalControllerProbe::checkpoint(s.goal(), "GONE", {});
  EXPECT_TRUE(s.goal().catalog().empty());
  // With an empty catalogue both references are unknown, and the message names the first one in
  // the order given.
  EXPECT_EQ(s.goal().update("complete", "done", {s.said, "other"}, "").error().message,
            "update_goal: evidence uuid " + s.said +
                " is not in the current catalog \u2014 call get_goal for the authoritative state");
}

TEST(GoalCatalog, StopsAtOneHundredEntriesCarryingOneTurn) {
  std::vector<SessionEvent> events;
  // Makes 300 events: a text that proves something at each even index and a thinking block that
  // proves nothing at each odd one.
  for (int i = 0; i < 150; ++i) {
    events.push_back(SessionEvent::message({Role::assistant, {TextBlock{"step " + std::to_string(i)}}}));
    events.push_back(SessionEvent::message({Role::assistant, {ThinkingBlock{"no proof", std::nullopt}}}));
  }
  events[4].uuid.clear();  // an event without a uuid cannot be cited
  const auto catalog = catalogOf(events, "", 42);
  // Event 4 is skipped, so the entries come from events 0, 2, 6, 8 and so on. From the third entry
  // on, entry k stands for event 2(k + 1), which puts the hundredth, k = 99, at event 200.
  ASSERT_EQ(catalog.size(), 100u);
  EXPECT_EQ(catalog.front().uuid, events[0].uuid);
  EXPECT_EQ(catalog[2].uuid, events[6].uuid);
  EXPECT_EQ(catalog.back().uuid, events[200].uuid);
  for (const auto& entry : catalog) EXPECT_EQ(entry.turn, 42);
  // The cursor may name an event that proves nothing. Behind 297 there are 298, a text, and 299, a
  // thinking block, so one entry is left; behind 299 there is nothing.
  EXPECT_EQ(catalogOf(events, events[297].uuid, 1).size(), 1u);
  EXPECT_TRUE(catalogOf(events, events[299].uuid, 1).empty());
  EXPECT_TRUE(catalogOf({}, "", 1).empty());
}

TEST(GoalUpdate, RefusesInOrder) {
  EvidenceSession s;
  std::string reason9000;
  // The limit counts bytes: 3,000 characters of three bytes each make 9,000 and are refused.
  for (int i = 0; i < 3000; ++i) reason9000 += "\xED\x95\x9C";
  std::vector<std::string> refs101;
  for (int i = 0; i < 101; ++i) refs101.push_back("r" + std::to_string(i));
  struct Refusal {
    std::string name;
    std::string status, reason;
    std::vector<std::string> refs;
    std::string kind;
    std::string message;
  };
  // Several rows break more than one rule, and the expected message shows which check comes first:
  // status, reason, number of references, duplicates, catalogue, then blocker kind. The 101
  // references are all unknown too, yet their number is reported; "unknown status" also lacks a
  // reason and evidence.
  const std::vector<Refusal> refusals = {
      {"status in capitals", "Complete", "done", {s.said}, "", "update_goal: status must be complete or blocked"},
      {"unknown status", "paused", "", {}, "", "update_goal: status must be complete or blocked"},
      {"blank reason before evidence", "complete", " \n\t", {}, "", "update_goal: reason is required"},
      {"9,000-byte reason", "complete", reason9000, {s.said}, "", "update_goal: reason exceeds 8000 characters"},
      {"no evidence", "blocked", "stuck", {}, "", "update_goal: at least one evidence uuid is required"},
      {"101 references", "complete", "done", refs101, "", "update_goal: evidence_refs exceed 100 entries"},
      {"duplicate before the catalogue",
       "complete",
       "done",
       {"a", "b", "a"},
       "",
       "update_goal: duplicate evidence uuid a"},
      {"unknown reference",
       "complete",
       "done",
       {s.said, "nope"},
       "",
       "update_goal: evidence uuid nope is not in the current catalog \u2014 call get_goal for the authoritative "
       "state"},
      {"blocker kind outside the list",
       "blocked",
       "stuck",
       {s.fact},
       "weather",
       "update_goal: blockerKind must be one of authority|external|repeated|infeasible"},
      {"infeasible without a tool result",
       "blocked",
       "cannot",
       {s.said, s.asked},
       "infeasible",
       "update_goal: infeasible requires cited tool-result (external_fact) evidence"},
  };
  // The rows share one session, so a refusal that left something behind would show up in a later
  // row or in the checks after the loop.
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    auto result = s.goal().update(r.status, r.reason, r.refs, r.kind);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, r.message);
  }
  EXPECT_EQ(s.goal().snapshot().pending, std::nullopt);
  EXPECT_TRUE(s.newGoalEvents().empty());

  // 8,000 bytes exactly pass, blanks around them included.
  EXPECT_TRUE(s.goal().update("complete", std::string(7998, 'r') + " \n", {s.said}, ""));

  // A paused goal does not count as active. This check comes ahead of those on the arguments: the
  // last call has a bad status, no reason and no evidence, and still hears about the missing goal.
  s.goal().pause(GoalCause::pause);
  EXPECT_EQ(s.goal().update("complete", "done", {s.said}, "").error().message, "update_goal: no active goal");
  s.goal().clear();
  EXPECT_EQ(s.goal().update("Complete", "", {}, "").error().message, "update_goal: no active goal");
}

TEST(GoalUpdate, QueuesTheTerminalProposal) {
  EvidenceSession s;
  // One cited tool result is enough for "infeasible", even beside a user message. The blanks
  // around the reason are kept.
  ASSERT_TRUE(s.goal().update("blocked", " needs the deploy key ", {s.fact, s.asked}, "infeasible"));
  EXPECT_EQ(s.goal().snapshot().pending,
            (GoalProposal{"blocked", "", " needs the deploy key ", "infeasible", {s.fact, s.asked}}));
  auto payload = s.newGoalEvents().back();
  EXPECT_EQ(*payload.at("action").asString(), "terminal_proposal");
  EXPECT_EQ(*payload.at("status").asString(), "blocked");
  EXPECT_EQ(*payload.at("reason").asString(), " needs the deploy key ");
  EXPECT_EQ(*payload.at("blocker_kind").asString(), "infeasible");
  // The proposal leaves the record alone, so the event still carries the cause of the last change,
  // here "set". The cited uuids stay in the pending proposal and are not written to the event.
  EXPECT_EQ(*payload.at("cause").asString(), "set");
  EXPECT_EQ(payload.count("evidence_refs"), 0u);

  // A second proposal in the same turn replaces the first; an empty kind is written without a member.
  ASSERT_TRUE(s.goal().update("blocked", "waiting on ops", {s.said}, ""));
  EXPECT_EQ(s.goal().snapshot().pending->reason, "waiting on ops");
  payload = s.newGoalEvents().back();
  EXPECT_EQ(payload.count("blocker_kind"), 0u);

  // A completion's kind is not checked, and is written all the same.
  ASSERT_TRUE(s.goal().update("complete", "shipped", {s.said}, "weather"));
  EXPECT_EQ(s.goal().snapshot().pending->blockerKind, "weather");
  EXPECT_EQ(*s.newGoalEvents().back().at("blocker_kind").asString(), "weather");
  s.expectRestoresLive();
}

TEST(GoalState, StateJSONShowsTheRecordAndTheCatalogue) {
  GoalSession empty;
  EXPECT_EQ(empty.goal().stateJSON(), R"({"active":false})");

  EvidenceSession s;
  s.goal().pause(GoalCause::pause);
  // The members come in alphabetical order, which lets the whole text be compared. The catalogue
  // is shown for a paused goal as well.
  EXPECT_EQ(s.goal().stateJSON(),
            R"({"active":false,"cause":"pause","evidence":[{"preview":"please ship it","proof":"user_input","uuid":")" +
                s.asked + R"("},{"preview":"[tool_result] build ok","proof":"external_fact","uuid":")" + s.fact +
                R"("},{"preview":"Built and tagged.","proof":"delivered_output","uuid":")" + s.said +
                R"("}],"lastReason":"","noProgress":0,"objective":"ship the release","status":"paused",)"
                R"("tokensUsed":0,"turnCount":0})");
  s.goal().resume();
  // The cursor now stands on the last record that proves something, so the evidence list is empty.
  // Both claims are counted, including the one that cites nothing; before the checkpoint the
  // member was absent.
  GoalControllerProbe::checkpoint(s.goal(), s.said,
                                  {GoalClaim{"c1", "built", {s.fact}}, GoalClaim{"c2", "tagged", {}}});
  GoalControllerProbe::verdict(s.goal(), GoalVerdict{"not_met", "tag not pushed"});
  EXPECT_EQ(s.goal().stateJSON(),
            R"({"active":true,"cause":"resume","checkpointClaims":2,"evidence":[],"lastReason":"tag not pushed",)"
            R"("noProgress":0,"objective":"ship the release","status":"active","tokensUsed":0,"turnCount":0})");
}

}  // namespace
}  // namespace quv::goals
