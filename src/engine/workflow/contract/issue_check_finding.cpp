/*
 * Looks the message up by the whole code, including any variable part a caller has joined on after
 * a colon, and adds the detail only to the message, so the code stays as given.
 */
#include "engine/workflow/contract/issue_check_finding.h"

#include <string>

#include "engine/workflow/contract/issue_messages.h"

namespace quv::workflow::IssueCheck {

WorkflowCheckFinding finding(std::string_view code, std::string_view detail) {
  std::string message = IssueMessages::message(code);
  if (!detail.empty()) {
    message += " (";
    message += detail;
    message += ')';
  }
  return {std::string(code), std::nullopt, std::move(message)};
}

}  // namespace quv::workflow::IssueCheck
