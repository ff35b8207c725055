/*
 * Calls the goal tools directly, without an agent or a model, and checks the exact text each one
 * hands back. A small harness puts the tools on a real goal session, so a test can act through a
 * tool and then read the effect from the controller's snapshot. Steps within a test build on each
 * other: a proposal or goal left by one call decides how the next is answered. Bad input is
 * expected to come back as ordinary readable text, not as an error result.
 */
#include "engine/goals/goal_tools.h"

#include <gtest/gtest.h>

#include "goal_test_support.h"

namespace quv::goals {
namespace {

struct Tools {
  GoalSession session;
  // Declared after session because its initializer uses it, and members are initialized in
  // declaration order.
  std::vector<std::shared_ptr<Tool>> all = goal_tools::all(session.shared());

  ToolOutput call(std::size_t tool, const JSONValue& input) {
    ToolOutput out = all.at(tool)->run(input, ToolContext{}, {});
    EXPECT_FALSE(out.isError) << out.content;  // refusals too: the model reads the text
    EXPECT_TRUE(out.images.empty());
    return out;
  }
  // The indexes 0, 1 and 2 rely on the order in which goal_tools::all returns the tools, which the
  // first test pins by name.
  ToolOutput propose(const JSONValue& input) { return call(0, input); }
  ToolOutput get(const JSONValue& input) { return call(1, input); }
  ToolOutput update(const JSONValue& input) { return call(2, input); }
};

TEST(GoalTools, ThreeToolsWithTheirSpecs) {
  Tools t;
  // Stops the test here on a wrong count, since the loop below indexes the tools by position.
  ASSERT_EQ(t.all.size(), 3u);
  struct Spec {
    std::string name;
    std::string description;
    std::string schema;
  };
  // Schemas are compared as serialized text, so key order matters: object keys appear
  // alphabetically, while arrays such as "required" keep their given order.
  const std::vector<Spec> want = {
      {"propose_goal",
       "Propose a session Goal for human approval. Requires user interaction \u2014 the goal is armed only when the "
       "user approves, never automatically. The objective is one line, at most 1500 characters.",
       R"({"properties":{"objective":{"description":"one-line objective, at most 1500 characters","type":"string"}},)"
       R"("required":["objective"],"type":"object"})"},
      {"get_goal",
       "Read the authoritative Goal state and evidence catalog. Use quietly: do not report that you called this tool.",
       R"({"properties":{"view":{"enum":["summary","full"],"type":"string"}},"type":"object"})"},
      {"update_goal",
       "Propose a terminal status (complete or blocked) for the active Goal, citing evidence record uuids from "
       "get_goal. The proposal is verified independently at the end of the turn \u2014 do not tell the user the Goal "
       "is complete or blocked.",
       R"({"properties":{"blockerKind":{"enum":["authority","external","repeated","infeasible"],"type":"string"},)"
       R"("evidenceRefs":{"description":"cited catalog uuids, min 1 max 100, unique","items":{"type":"string"},)"
       R"("type":"array"},"reason":{"description":"why, at most 8000 characters","type":"string"},)"
       R"("status":{"enum":["complete","blocked"],"type":"string"}},"required":["status","reason","evidenceRefs"],)"
       R"("type":"object"})"},
  };
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    const ToolSpec spec = t.all[i]->spec();
    EXPECT_EQ(spec.name, want[i].name);
    EXPECT_EQ(spec.description, want[i].description);
    EXPECT_EQ(spec.inputSchema.jsonString(), want[i].schema);
    // This holds for get_goal as well, although it only reports state.
    EXPECT_FALSE(t.all[i]->isReadOnly());
  }
}

TEST(GoalTools, ProposeGoal) {
  Tools t;
  // A number in place of the text, or a bare string in place of the object, gets the same answer
  // as a missing objective. Neither leaves a proposal behind, or the valid one below would be
  // refused.
  EXPECT_EQ(t.propose(JSONObject{{"objective", 42}}).content, "propose_goal: objective is required");
  EXPECT_EQ(t.propose(JSONValue("ship it")).content, "propose_goal: objective is required");
  // The surrounding spaces and newline are trimmed, so "  ship it \n" is stored as "ship it".
  EXPECT_EQ(t.propose(JSONObject{{"objective", "  ship it \n"}}).content,
            "Goal proposal recorded. The user must approve it \u2014 an autonomous loop never starts without explicit "
            "human approval. Finish the turn with a one-sentence confirmation; do not start working on the objective.");
  EXPECT_EQ(t.session.goal().snapshot().pending->objective, "ship it");
  // Refused because the proposal above still waits for approval; the second objective does not
  // replace it.
  EXPECT_EQ(t.propose(JSONObject{{"objective", "again"}}).content,
            "propose_goal: a proposal is already pending approval");
}

TEST(GoalTools, GetGoalIgnoresItsInput) {
  Tools t;
  // Without a goal the answer is this short object, with no evidence list.
  EXPECT_EQ(t.get(JSONObject{}).content, R"({"active":false})");
  t.session.goal().set("ship it");
  // Gives the catalog a tool result to list, which the last check looks for as an external_fact.
  t.session.appendMessage(Role::user, {ToolResultBlock{"t", "make: ok", false}});
  const std::string state = t.get(JSONObject{}).content;
  EXPECT_EQ(t.get(JSONObject{{"view", "full"}}).content, state);
  // Even a null input, which is not an object, gives the same state.
  EXPECT_EQ(t.get(JSONValue(nullptr)).content, state);
  EXPECT_EQ(state, t.session.goal().stateJSON());
  EXPECT_NE(state.find(R"("proof":"external_fact")"), std::string::npos);
}

TEST(GoalTools, UpdateGoalReadsItsInputLeniently) {
  Tools t;
  // One tool result and one assistant text, because the two count as different kinds of evidence.
  // Both are written before the goal is set and can still be cited.
  const std::string a = t.session.appendMessage(Role::user, {ToolResultBlock{"t", "a", false}});
  const std::string b = t.session.appendMessage(Role::assistant, {TextBlock{"b"}});
  // Keeps status and reason valid so that only the references vary; taking a JSONValue lets a test
  // pass something other than an array.
  auto input = [](JSONValue refs) {
    return JSONObject{{"status", "complete"}, {"reason", "done"}, {"evidenceRefs", std::move(refs)}};
  };
  // The input is valid here, so the refusal comes from the missing goal alone.
  EXPECT_EQ(t.update(input(JSONArray{a})).content, "update_goal: no active goal");
  t.session.goal().set("ship it");
  EXPECT_EQ(t.update(JSONValue("complete")).content, "update_goal: status must be complete or blocked");
  // A uuid given as a bare string is not read as a list of one; it counts as no references.
  EXPECT_EQ(t.update(input(JSONValue(a))).content, "update_goal: at least one evidence uuid is required");
  // Entries that are not text are dropped without failing the call: {a, 7, b, null} becomes {a,
  // b}, in the same order.
  EXPECT_EQ(t.update(input(JSONArray{a, 7, b, nullptr})).content,
            "Terminal proposal recorded and queued for independent verification. End the turn now without "
            "announcing the outcome \u2014 the verifier decides.");
  EXPECT_EQ(t.session.goal().snapshot().pending->evidenceRefs, (std::vector<std::string>{a, b}));
  // The only reference, b, is the assistant's own text, which cannot prove that a goal is
  // infeasible.
  EXPECT_EQ(t.update(JSONObject{{"status", "blocked"},
                                {"reason", "no access"},
                                {"evidenceRefs", JSONArray{b}},
                                {"blockerKind", "infeasible"}})
                .content,
            "update_goal: infeasible requires cited tool-result (external_fact) evidence");
  // Compares a numeric blockerKind with a call that leaves it out. The two calls may run in either
  // order, so the check on the snapshot comes after both.
  EXPECT_EQ(
      t.update(JSONObject{
                   {"status", "blocked"}, {"reason", "no access"}, {"evidenceRefs", JSONArray{a}}, {"blockerKind", 3}})
          .content,
      t.update(JSONObject{{"status", "blocked"}, {"reason", "no access"}, {"evidenceRefs", JSONArray{a}}})
          .content);  // a non-text kind counts as none
  EXPECT_EQ(t.session.goal().snapshot().pending->blockerKind, "");
}

}  // namespace
}  // namespace quv::goals
