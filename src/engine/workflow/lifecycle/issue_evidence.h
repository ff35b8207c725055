// The facts of the two reconciliations, gathered before the lifecycle rules judge them: completionFacts reads
// the merge request an issue's completion rests on and judges it as evidence; originFacts collects what an
// origin reconciliation rests on from the issue, its audit records and the input. Neither writes anything.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/gitlab/gitlab_issue_records.h"
#include "engine/workflow/json/jv.h"
#include "engine/workflow/lifecycle/issue_audit.h"
#include "engine/workflow/lifecycle/issue_platform.h"
#include "engine/workflow/lifecycle/issue_transaction_model.h"

namespace quv::workflow::IssueTransaction {

struct CompletionEvidence {
  JObject facts;               // the completion facts of the lifecycle edit; empty when the read failed
  WorkflowCheckResult result;  // "completion-evidence"
  bool readOK = false;         // false only when reading the merge request failed
};

// One mergeRequest call for completion.mr, judged against `issue`; `records` are the issue's audit records
// in note order, searched for a completion of the same basis.
CompletionEvidence completionFacts(IssuePlatform& platform, const gitlab::Issue& issue,
                                   const IssueCompletion& completion, const std::vector<IssueAudit::Record>& records);
// The origin facts: `state` is the live workflow state, `context` the actor, " session " and the agent ID.
JObject originFacts(const gitlab::Issue& issue, std::string_view state, const IssueOrigin& origin,
                    const std::vector<IssueAudit::Record>& records, std::string_view context);

}  // namespace quv::workflow::IssueTransaction
