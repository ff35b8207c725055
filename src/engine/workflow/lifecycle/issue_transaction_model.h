// The values the guarded issue transactions share: the input of a publish with its evidence, the plan the
// checking half hands to the writing half, the report every transaction returns, and the fixed names of
// modes, steps and shared finding codes under which every member of the family reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/contract/issue_check_sources.h"
#include "engine/workflow/contract/issue_publish.h"
#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/gitlab/gitlab_issue_records.h"
#include "engine/workflow/json/jv.h"
#include "engine/workflow/lifecycle/issue_audit.h"
#include "engine/workflow/lifecycle/lifecycle_record.h"

namespace quv::workflow {

// The evidence for completing an issue by completion reconciliation.
struct IssueCompletion {
  std::int64_t mr = 0;        // the merge request that implemented the issue
  std::string humanApproval;  // quoted in the audit comment
  friend bool operator==(const IssueCompletion&, const IssueCompletion&) = default;
};

// The evidence for an origin reconciliation.
struct IssueOrigin {
  std::string humanApproval;    // quoted in the audit comment
  std::string decisionContext;  // reference to the decision context
  std::string investigation;    // reference to the investigation evidence
  friend bool operator==(const IssueOrigin&, const IssueOrigin&) = default;
};

// The input of a publish: a new issue when iid is 0, else an edit of that issue.
struct IssueTransactionInput {
  IssuePublishInput publish;
  std::int64_t iid = 0;
  std::string actor;  // written into the audit record
  std::optional<IssueCompletion> completion;
  std::optional<IssueOrigin> origin;
};

// The checked plan of a create or an edit.
struct IssuePlan {
  std::string mode;    // "create" or "edit"
  std::int64_t iid = 0;  // the number a new issue must get, or the issue edited
  std::string title;
  std::string body;    // the whole description: the template's sections and the contract block
  JObject contract;    // as drafted; the contract read back must agree with it
  std::string digest;  // the contract's canonical digest, "sha256:" and 64 hex digits
  std::string owner;   // the owner label the issue must carry: "agent::" and the owner's ID
  std::vector<std::string> labelsBefore;  // in the tracker's order; empty for a new issue
  std::vector<std::string> labelsAfter;   // as the preview shows them; the writing half does not read them
  std::optional<gitlab::Issue> current;   // as read while planning; nothing for a new issue
  std::string token;                      // the freshness token of current
  bool titleChanged = false;
  bool bodyChanged = false;
  std::string session;  // the session's agent ID; the body read back is checked with it
  IssueCheckSources sources;
  std::optional<LifecycleRecord> audit;  // the record to leave as a comment after a successful write
  std::string approval;                  // the human approval the audit comment quotes, else empty

  // An edit with nothing to write: title and body unchanged and "validation:passed" already there.
  bool unchanged() const;
};

// What a transaction did: one result per step, in the order the steps ran.
struct IssueReport {
  std::string mode;      // "create", "edit", "close" or "note"
  std::int64_t issue = 0;
  WorkflowCheckResult::Status status = WorkflowCheckResult::Status::notRun;  // set by finish
  bool wrote = false;    // something may have been written (a write that succeeded, or one of unknown outcome)
  std::vector<WorkflowCheckResult> results;

  // Folds the results into status, as WorkflowCheckResult::overall does; the rest stays.
  IssueReport& finish();
  friend bool operator==(const IssueReport&, const IssueReport&) = default;
};

namespace IssueTransaction {

// Modes.
inline constexpr std::string_view create = "create";
inline constexpr std::string_view edit = "edit";
inline constexpr std::string_view close = "close";
inline constexpr std::string_view noteMode = "note";
// Step (validator) names.
inline constexpr std::string_view sessionCheck = "session-agent";
inline constexpr std::string_view titleCheck = "issue-title";
inline constexpr std::string_view numberCheck = "issue-number";
inline constexpr std::string_view readCheck = "platform-read";
inline constexpr std::string_view ownershipCheck = "ownership";
inline constexpr std::string_view freshnessCheck = "freshness";
inline constexpr std::string_view recheckCheck = "freshness-recheck";
inline constexpr std::string_view lifecycleCheck = "issue-lifecycle";
inline constexpr std::string_view revisionCheck = "issue-revision";
inline constexpr std::string_view confirmCheck = "confirmation";
inline constexpr std::string_view planCheck = "plan";
inline constexpr std::string_view writeCheck = "platform-write";
inline constexpr std::string_view readbackCheck = "readback";
inline constexpr std::string_view labelCheck = "validation-label";
inline constexpr std::string_view finalReadback = "readback-label";
inline constexpr std::string_view agentCheck = "agent-registry";  // the workflow tools' gates report under it
inline constexpr std::string_view auditReadCheck = "lifecycle-audit-read";
inline constexpr std::string_view evidenceCheck = "completion-evidence";
inline constexpr std::string_view auditCheck = "lifecycle-audit";
inline constexpr std::string_view noteCheck = "platform-note";
// The label of an issue whose written content passed the read-back.
inline constexpr std::string_view validationLabel = "validation:passed";
// Finding codes.
inline constexpr std::string_view codeNothingToDo = "no_change";
inline constexpr std::string_view codeWriteUnknown = "write_outcome_unknown";
inline constexpr std::string_view codeAlreadyClosed = "already_closed";

// Whether the n-th of the records (counting from 1) has the member "transaction" holding exactly `name`;
// false for n below 1 or beyond the records.
bool recordIs(const std::vector<IssueAudit::Record>& records, std::int64_t n, std::string_view name);

}  // namespace IssueTransaction
}  // namespace quv::workflow
