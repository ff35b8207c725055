// Which workflow-tool calls only read, judged from their input alone (the gate runs them without asking).
#pragma once

#include <string_view>

#include "engine/json/json_value.h"

namespace quv {

// For "WorkflowIssue", "WorkflowMR", "WorkflowSetup" and "WorkflowNew"; false for every other tool.
bool workflowReadsOnly(std::string_view tool, const JSONValue& input);

}  // namespace quv
