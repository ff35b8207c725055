/*
 * Counts a call as only reading when mode is "plan" or action is "doctor" or "status"; either one
 * is enough.
 */
#include "engine/workflow/tools/workflow_setup_tool.h"

#include "engine/workflow/tools/read_only_mode.h"

namespace quv::workflow {

bool WorkflowSetupTool::readsOnly(const JSONValue& input) {
  return memberIsOneOf(input, "mode", {"plan"}) || memberIsOneOf(input, "action", {"doctor", "status"});
}

}  // namespace quv::workflow
