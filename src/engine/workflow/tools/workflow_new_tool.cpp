/*
 * Counts a call as only reading when its "mode" is "plan".
 */
#include "engine/workflow/tools/workflow_new_tool.h"

#include "engine/workflow/tools/read_only_mode.h"

namespace quv::workflow {

bool WorkflowNewTool::readsOnly(const JSONValue& input) { return memberIsOneOf(input, "mode", {"plan"}); }

}  // namespace quv::workflow
