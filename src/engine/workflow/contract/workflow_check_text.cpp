/*
 * Lays out check results as indented text, one line per result followed by one per finding, and
 * leaves out clean passes.
 */
#include "engine/workflow/contract/workflow_check_text.h"

namespace quv::workflow::WorkflowCheckText {

std::string results(const std::vector<WorkflowCheckResult>& results) {
  std::string out;
  for (const WorkflowCheckResult& result : results) {
    // Both conditions are needed: a passed result that carries findings is still printed.
    if (result.status == WorkflowCheckResult::Status::passed && result.findings.empty()) continue;
    out += "  ";
    out += result.validator;
    out += ' ';
    out += WorkflowCheckResult::statusText(result.status);
    out += '\n';
    for (const WorkflowCheckFinding& finding : result.findings) {
      out += "    - ";
      out += finding.code;
      out += ": ";
      out += finding.message;
      out += '\n';
    }
  }
  return out;
}

}  // namespace quv::workflow::WorkflowCheckText
