#include "engine/workflow/tools/workflow_issue_tool.h"

#include "engine/workflow/tools/read_only_mode.h"

namespace quv::workflow {

bool WorkflowIssueTool::readsOnly(const JSONValue& input) {
  return memberIsOneOf(input, "mode", {"plan", "read", "close_plan"});
}

}  // namespace quv::workflow
