// The guarded publish of one workflow issue, a create or an edit, in two halves. prepare checks the drafted
// body, the issue number, the owner, the live issue and the lifecycle and revision rules, reading the
// tracker but never writing, and returns a plan only when every check passed. execute, called after the
// user confirmed, rechecks freshness, writes, reads back, labels "validation:passed", reads back again and
// leaves the audit comment, which it reads back too. Both block the calling thread on one platform call at a
// time, in a fixed order; neither throws: every outcome is a step result in the report.
#pragma once

#include <optional>
#include <vector>

#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/gitlab/gitlab_issue_records.h"
#include "engine/workflow/lifecycle/issue_platform.h"
#include "engine/workflow/lifecycle/issue_transaction_model.h"

namespace quv::workflow::IssueTransaction {

struct Prepared {
  std::optional<IssuePlan> plan;  // present exactly when the finished report passed
  IssueReport report;
};

// The checking half.
Prepared prepare(IssuePlatform& platform, const IssueTransactionInput& input);
// The writing half, given the plan and the report prepare returned; the report with one result per step
// taken, finished.
IssueReport execute(IssuePlatform& platform, const IssuePlan& plan, IssueReport report);
// The findings of one read-back: empty when the issue read back is what the plan meant.
std::vector<WorkflowCheckFinding> compare(const IssuePlan& plan, const gitlab::Issue& issue, bool wantLabel);
// Writes the plan's audit record as a comment on the issue (`issue` as last read back gives the record's
// timestamp) and reads it back: the "lifecycle-audit" result.
WorkflowCheckResult writeAudit(IssuePlatform& platform, const IssuePlan& plan, const gitlab::Issue& issue);

// Whether GitLab can store the title as it is: no trailing space, tab, VT, FF, CR or NUL (GitLab strips
// them) and at most 255 characters (GitLab refuses more).
bool storableTitle(std::string_view title);

}  // namespace quv::workflow::IssueTransaction
