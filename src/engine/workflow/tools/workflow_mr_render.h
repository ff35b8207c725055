// The texts the model reads back from the merge-request tool: a status answer, and the report of a plan, a
// create or a merge with the next step to take.
#pragma once

#include <expected>
#include <string>

#include "engine/foundation/tool.h"
#include "engine/workflow/mr/mr_report.h"
#include "engine/workflow/tools/workflow_mr_tool.h"

namespace quv::workflow::WorkflowMRRender {

ToolOutput status(const std::expected<std::string, MRFailure>& result);
ToolOutput report(const WorkflowMRTool::Call& call, const WorkflowMR::Report& report);

}  // namespace quv::workflow::WorkflowMRRender
