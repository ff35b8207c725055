/*
 * Folds step results into one status and answers two questions about a transaction: whether an
 * edit has work left, and which kind an audit record is.
 */
#include "engine/workflow/lifecycle/issue_transaction_model.h"

#include <algorithm>

#include "engine/workflow/lifecycle/lifecycle_states.h"

namespace quv::workflow {

bool IssuePlan::unchanged() const {
  // Same text without the validation label still counts as work, so that label can be added.
  return mode == IssueTransaction::edit && !titleChanged && !bodyChanged &&
         std::ranges::find(labelsBefore, IssueTransaction::validationLabel) != labelsBefore.end();
}

// Reads only the results present now; call it again after appending another.
IssueReport& IssueReport::finish() {
  status = WorkflowCheckResult::overall(results);
  return *this;
}

namespace IssueTransaction {

bool recordIs(const std::vector<IssueAudit::Record>& records, std::int64_t n, std::string_view name) {
  // The lower bound is tested first, so the unsigned cast never sees a negative number and n - 1
  // stays a valid index.
  if (n < 1 || static_cast<std::uint64_t>(n) > records.size()) return false;
  return Lifecycle::isString(Lifecycle::member(records[static_cast<std::size_t>(n - 1)].record, "transaction"), name);
}

}  // namespace IssueTransaction
}  // namespace quv::workflow
