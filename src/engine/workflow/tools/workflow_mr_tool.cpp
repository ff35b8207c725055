#include "engine/workflow/tools/workflow_mr_tool.h"

#include "engine/workflow/tools/read_only_mode.h"

namespace quv::workflow {

bool WorkflowMRTool::readsOnly(const JSONValue& input) { return memberIsOneOf(input, "mode", {"plan", "status"}); }

}  // namespace quv::workflow
