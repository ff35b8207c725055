// The small functions every guarded issue transaction reports with: a platform failure as a blocked step and
// as one safe line, the owner label check, lifecycle and revision verdicts as results, the plan-only ending,
// the issue body digest, the workflow state of a body and the message of an issue ID that is no number.
// Pure; nothing throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/lifecycle/issue_platform.h"
#include "engine/workflow/lifecycle/issue_transaction_model.h"
#include "engine/workflow/lifecycle/lifecycle_outcome.h"

namespace quv::workflow::IssueTransaction {

// A finding of a step: a code and its message, no path.
WorkflowCheckFinding finding(std::string code, std::string message);
// One step's result.
WorkflowCheckResult result(std::string_view validator, WorkflowCheckResult::Status status,
                           std::vector<WorkflowCheckFinding> findings = {});

// The plan-only result appended and the report finished.
IssueReport planned(IssueReport report);
// A blocked result with one finding: a GitLab failure's code word and summary as they are, any other
// error "glab_failed" and the one-line summary of its text.
WorkflowCheckResult platformResult(std::string_view validator, const PlatformError& error);
// A GitLab failure's description, or the summary of another error's text.
std::string errText(const PlatformError& error);
// The labels that begin with "agent::", whole and in order.
std::vector<std::string> agentLabels(const std::vector<std::string>& labels);
// The "ownership" result: exactly one agent label, equal to the contract owner and to the session's; only
// the first rule that fails is reported.
WorkflowCheckResult ownership(const std::vector<std::string>& labels, std::string_view owner, std::string_view session);
// The outcome's status; its violations with their sentences when it did not pass, else the planned audit
// record when it carries one.
WorkflowCheckResult lifecycleResult(std::string_view validator, const LifecycleOutcome& outcome);
// The "issue-revision" result of the revision rule's violations.
WorkflowCheckResult revisionResult(const std::vector<std::string>& violations);
// "sha256:" and the digest of the body with CR LF and lone CR turned into LF and the trailing LFs dropped.
std::string bodyDigest(std::string_view body);
// The other labels, in order.
std::vector<std::string> without(const std::vector<std::string>& labels, std::string_view label);
// The contract's "workflow" "state" when the body holds a readable contract and it is a string, else "".
std::string liveState(std::string_view body);
// The message of "issue_id_not_a_number", with the number a new issue would get when it is known.
std::string notANumberText(std::string_view issueID, std::optional<std::int64_t> next);

}  // namespace quv::workflow::IssueTransaction
