/*
 * Offers the goal operations to the model as three tools. Each spec describes the input as a JSON
 * schema, and each run hands the call to a GoalController and turns its outcome into text. The
 * tools themselves neither arm nor finish a goal: they pass on proposals, and the answers tell the
 * model that the user or the verifier decides. A get_goal call comes before update_goal, since it
 * supplies the uuids to cite.
 */
#include "engine/goals/goal_tools.h"

#include "engine/goals/goal_messages.h"
#include "engine/json/json_members.h"

namespace quv::goals {
namespace {

// Refusals and successes are both built here with the same `false`, so only the text tells the
// model which one it got.
ToolOutput answer(std::string text) { return ToolOutput{std::move(text), false, {}}; }

// Without a description the member is left out instead of being written as an empty text.
JSONValue stringType(std::string_view description = {}) {
  JSONObject out{{"type", "string"}};
  if (!description.empty()) out["description"] = description;
  return out;
}

// The cases only inform the model; the run methods do not compare the input with them.
JSONValue enumeration(std::initializer_list<std::string_view> values) {
  JSONArray cases;
  for (std::string_view value : values) cases.emplace_back(value);
  return JSONObject{{"type", "string"}, {"enum", std::move(cases)}};
}

}  // namespace

// The limit of 1500 is also written in messages::objectiveTooLong, so the two texts must change
// together.
ToolSpec ProposeGoalTool::spec() const {
  return {
      "propose_goal",
      "Propose a session Goal for human approval. Requires user interaction \u2014 the goal is armed only when the "
      "user approves, never automatically. The objective is one line, at most 1500 characters.",
      JSONObject{{"type", "object"},
                 {"properties", JSONObject{{"objective", stringType("one-line objective, at most 1500 characters")}}},
                 {"required", JSONArray{"objective"}}}};
}

ToolOutput ProposeGoalTool::run(const JSONValue& input, const ToolContext&, std::stop_token) {
  auto proposed = goal->propose(json_members::stringOrEmpty(input, "objective"));
  if (!proposed) return answer(proposed.error().message);
  return answer(std::string(messages::proposalRecorded));
}

ToolSpec GetGoalTool::spec() const {
  return {"get_goal",
          "Read the authoritative Goal state and evidence catalog. Use quietly: do not report that you called this "
          "tool.",
          JSONObject{{"type", "object"}, {"properties", JSONObject{{"view", enumeration({"summary", "full"})}}}}};
}

ToolOutput GetGoalTool::run(const JSONValue&, const ToolContext&, std::stop_token) { return answer(goal->stateJSON()); }

ToolSpec UpdateGoalTool::spec() const {
  // blockerKind is not among the required members, so a "complete" proposal can omit it. The
  // limits on reason and evidenceRefs stand only in the descriptions, not as schema keywords.
  return {"update_goal",
          "Propose a terminal status (complete or blocked) for the active Goal, citing evidence record uuids from "
          "get_goal. The proposal is verified independently at the end of the turn \u2014 do not tell the user the "
          "Goal is complete or blocked.",
          JSONObject{{"type", "object"},
                     {"properties",
                      JSONObject{
                          {"status", enumeration({"complete", "blocked"})},
                          {"reason", stringType("why, at most 8000 characters")},
                          {"evidenceRefs", JSONObject{{"type", "array"},
                                                      {"items", JSONObject{{"type", "string"}}},
                                                      {"description", "cited catalog uuids, min 1 max 100, unique"}}},
                          {"blockerKind", enumeration({"authority", "external", "repeated", "infeasible"})},
                      }},
                     {"required", JSONArray{"status", "reason", "evidenceRefs"}}}};
}

ToolOutput UpdateGoalTool::run(const JSONValue& input, const ToolContext&, std::stop_token) {
  std::vector<std::string> refs;
  // A missing list or one that is no array gives no refs, and entries that are not strings are
  // dropped: ["a", 5, "b"] becomes "a", "b". Order and duplicates are kept, so the controller sees
  // them.
  if (const JSONValue* list = input.find("evidenceRefs"); list && list->asArray()) {
    for (const JSONValue& ref : *list->asArray()) {
      if (const std::string* text = ref.asString()) refs.push_back(*text);
    }
  }
  using json_members::stringOrEmpty;
  auto updated = goal->update(stringOrEmpty(input, "status"), stringOrEmpty(input, "reason"), refs,
                              stringOrEmpty(input, "blockerKind"));
  // The controller's own message goes to the model unchanged, which lets it correct the call.
  if (!updated) return answer(updated.error().message);
  return answer(std::string(messages::terminalProposalRecorded));
}

namespace goal_tools {
// The three tools get the same controller, so get_goal reads the state that the other two act on.
std::vector<std::shared_ptr<Tool>> all(const std::shared_ptr<GoalController>& goal) {
  return {std::make_shared<ProposeGoalTool>(goal), std::make_shared<GetGoalTool>(goal),
          std::make_shared<UpdateGoalTool>(goal)};
}
}  // namespace goal_tools

}  // namespace quv::goals
