/*
 * Offers the model a tool that hands a task to the SubagentRunner. `spec` builds the offered text
 * and schema, and `run` checks the prompt, then takes the blocking or the background path, both
 * with the same launch and the call's tool use id.
 */
#include "engine/goals/agent_tool.h"

#include "engine/json/json_members.h"

namespace quv::goals {
namespace {

JSONValue typed(std::string_view type, std::string_view description) {
  return JSONObject{{"type", type}, {"description", description}};
}

}  // namespace

ToolSpec AgentTool::spec() const {
  std::string description =
      "Delegate a task to a subagent with an independent context. BACKGROUND BY DEFAULT (run_in_background=true): "
      "returns immediately with a task_id; the result is delivered as a notification at the next turn boundary "
      "\u2014 do not assume the result until the notification arrives. Set run_in_background=false to block and "
      "receive the subagent's summary inline. Multiple Agent calls in one response run in parallel. Manage tasks "
      "with the TaskControl tool (list/status/cancel). Input: subagent_name (definition name), prompt (the task), "
      "description (short 3-5 word label), run_in_background (boolean, default true).";
  // Without definitions the heading is left out too, so the model is not shown an empty list.
  if (!launch.definitions.empty()) {
    description += "\n\nAvailable subagents:\n";
    for (std::size_t i = 0; i < launch.definitions.size(); ++i) {
      // The newline goes before each entry but the first, so the description does not end in one.
      if (i) description += "\n";
      description += "- " + launch.definitions[i].name + ": " + launch.definitions[i].description;
    }
  }
  return {std::string(toolName), std::move(description),
          JSONObject{{"type", "object"},
                     {"properties",
                      JSONObject{{"subagent_name", typed("string", "name of the subagent definition")},
                                 {"prompt", typed("string", "the task for the subagent")},
                                 {"description", typed("string", "short label for the task (3-5 words)")},
                                 {"run_in_background",
                                  typed("boolean",
                                        "run in the background and get a task_id immediately (default true); false "
                                        "blocks and returns the summary inline")}}},
                     {"required", JSONArray{"subagent_name", "prompt"}}}};
}

ToolOutput AgentTool::run(const JSONValue& input, const ToolContext& context, std::stop_token stop) {
  const std::string* prompt = json_members::string(input, "prompt");
  // The prompt is the only input refused here; the subagent name is passed on unchecked, so
  // telling whether it names a definition is left to the runner.
  if (!prompt || prompt->empty()) return ToolOutput::error("agent: prompt is required");
  const std::string name(json_members::stringOrEmpty(input, "subagent_name"));
  const std::string description(json_members::stringOrEmpty(input, "description"));
  // Only an explicit false blocks: an absent member does not compare equal to false, so it goes to
  // the background just as true does. The stop token is handed to the blocking run alone; a
  // background launch gets none.
  if (json_members::boolMember(input, "run_in_background") == false) {
    return runner->runSync(launch, name, *prompt, description, context.toolUseID, std::move(stop));
  }
  return runner->startBackground(launch, name, *prompt, description, context.toolUseID);
}

}  // namespace quv::goals
