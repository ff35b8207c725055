// IssueCheck::finding: the standard way an issue check turns a finding code into a finding.
#pragma once

#include <string_view>

#include "engine/workflow/contract/workflow_check_result.h"

namespace quv::workflow::IssueCheck {

// The code's message (IssueMessages::message), then " (" + detail + ")" when the detail is not empty; no path.
WorkflowCheckFinding finding(std::string_view code, std::string_view detail);

}  // namespace quv::workflow::IssueCheck
