/*
 * Decides from a tool's name and its "mode" or "action" text whether a workflow call merely reads.
 * The accepted values are listed per tool, and whatever is not listed, including a missing mode,
 * gives false. A new mode is therefore treated as writing until it is added here.
 */
#include "engine/policy/permissions/workflow_read_only.h"

#include "engine/policy/permissions/permission_input.h"

namespace quv {

bool workflowReadsOnly(std::string_view tool, const JSONValue& input) {
  const auto mode = permission_input::string(input, "mode");
  // Compares exactly, letter case included, and answers false when the input has no mode.
  const auto modeIs = [&](std::initializer_list<std::string_view> names) {
    if (!mode) return false;
    for (const auto name : names) {
      if (*mode == name) return true;
    }
    return false;
  };
  // The same word need not count for every tool: "status" is accepted as a mode for WorkflowMR but
  // not for WorkflowIssue.
  if (tool == "WorkflowIssue") return modeIs({"plan", "read", "close_plan"});
  if (tool == "WorkflowMR") return modeIs({"plan", "status"});
  if (tool == "WorkflowNew") return modeIs({"plan"});
  // Two inputs can qualify here: the mode "plan" is enough by itself, and otherwise the action
  // decides, whether or not a mode was given.
  if (tool == "WorkflowSetup") {
    if (modeIs({"plan"})) return true;
    const auto action = permission_input::string(input, "action");
    return action && (*action == "doctor" || *action == "status");
  }
  return false;
}

}  // namespace quv
