// The text of a list of check results that every workflow tool output carries in its check section.
#pragma once

#include <string>
#include <vector>

#include "engine/workflow/contract/workflow_check_result.h"

namespace quv::workflow::WorkflowCheckText {

// For each result that did not pass or has a finding, in order: "  " + validator + " " + the status word,
// then one line "    - " + code + ": " + message per finding (the path is not shown). Every line ends with a
// line feed; a list of clean passes gives the empty text.
std::string results(const std::vector<WorkflowCheckResult>& results);

}  // namespace quv::workflow::WorkflowCheckText
