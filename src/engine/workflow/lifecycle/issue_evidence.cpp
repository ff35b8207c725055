/*
 * Turns a merge request, an issue and its audit records into the facts that the lifecycle check
 * later judges. completionFacts makes the single platform call and returns a check result beside
 * its facts, while originFacts works from its arguments alone. Both look in the audit records for
 * an earlier run of the same reconciliation: the completion searches the whole list for its basis,
 * the origin asks only about the newest record.
 */
#include "engine/workflow/lifecycle/issue_evidence.h"

#include "engine/base/text.h"
#include "engine/workflow/contract/issue_template.h"
#include "engine/workflow/lifecycle/issue_transaction_steps.h"
#include "engine/workflow/lifecycle/lifecycle_states.h"

namespace quv::workflow::IssueTransaction {
namespace {

// An approval of nothing but white space counts as not given, so a blank input never becomes
// "approved".
bool given(std::string_view text) { return !IssueTemplate::trimSpace(text).empty(); }

// Some record completed the issue on the same basis.
bool replayed(const std::vector<IssueAudit::Record>& records, std::string_view basis) {
  for (const IssueAudit::Record& r : records) {
    if (Lifecycle::isString(Lifecycle::member(r.record, "transaction"), "completion-reconciliation") &&
        Lifecycle::isString(Lifecycle::member(r.record, "basis"), basis)) {
      return true;
    }
  }
  return false;
}

}  // namespace

CompletionEvidence completionFacts(IssuePlatform& platform, const gitlab::Issue& issue,
                                   const IssueCompletion& completion, const std::vector<IssueAudit::Record>& records) {
  // readOK stays false only on the early return below. Evidence that was read but judged
  // insufficient still comes back with readOK true and its facts filled in.
  CompletionEvidence out;
  const auto request = platform.mergeRequest(completion.mr);
  if (!request) {
    out.result = platformResult(evidenceCheck, request.error());
    return out;
  }
  const bool merged = request->state == "merged";
  // The merge commit wins and the squash commit is the fallback. With neither, sha is empty, which
  // counts against a merged request further down. The reference points into *request, which lives
  // to the end of the function.
  const std::string& sha = !request->mergeCommitSHA.empty() ? request->mergeCommitSHA : request->squashCommitSHA;
  const bool closes = IssueAudit::closesIssue(request->description, issue.iid);
  const std::string mr = std::to_string(completion.mr);
  const std::string iid = std::to_string(issue.iid);

  std::vector<WorkflowCheckFinding> findings;
  if (!merged) {
    findings.push_back(finding("evidence_mr_not_merged", "!" + mr + "는 병합되지 않았다(" + request->state + ")"));
  }
  // Asked only of a merged request, because an open one has already been reported above and would
  // otherwise get two findings for one cause.
  if (merged && sha.empty()) {
    findings.push_back(finding("evidence_mr_without_merge_commit", "!" + mr + "에 병합 commit이 없다"));
  }
  if (!closes) {
    findings.push_back(finding("evidence_mr_not_closing_issue", "!" + mr + " 설명이 #" + iid + "를 닫지 않는다(Closes #" +
                                                                    iid + " 같은 말이 없다) — 이 Issue의 구현 근거가 아니다"));
  }
  const std::string basis = IssueAudit::evidenceBasis(completion.mr, sha);

  out.facts.set("new_disposition", "completed");
  out.facts.set("basis", basis);
  out.facts.set("platform_merged", merged);
  // True exactly when findings is empty, since it joins the same three tests. A merged request
  // with a commit whose description does not close the issue gives one finding and false here.
  out.facts.set("implementation_complete", merged && !sha.empty() && closes);
  out.facts.set("platform_closed", issue.state == "closed");
  // Without approval the fact is left out altogether; no negative value is set.
  if (given(completion.humanApproval)) out.facts.set("human_completion_disposition", "approved");
  out.facts.set("completion_evidence_conflicting", false);
  out.facts.set("completion_evidence_replayed", replayed(records, basis));

  if (!findings.empty()) {
    out.result = result(evidenceCheck, WorkflowCheckResult::Status::failed, std::move(findings));
  } else {
    const std::string message =
        "!" + mr + " 병합(" + std::string(text::scalarPrefix(sha, 12)) + "), #" + iid + "를 닫는다";
    out.result = result(evidenceCheck, WorkflowCheckResult::Status::passed, {finding("completion_evidence", message)});
  }
  out.readOK = true;
  return out;
}

JObject originFacts(const gitlab::Issue& issue, std::string_view state, const IssueOrigin& origin,
                    const std::vector<IssueAudit::Record>& records, std::string_view context) {
  JObject facts;
  facts.set("target_state", state);
  const auto newest = static_cast<std::int64_t>(records.size());
  // The list is in note order, so its size stands for the newest record. The answer has to be
  // false for an empty list, because records.back() follows.
  if (recordIs(records, newest, "block")) {
    facts.set("blocked_prior_state", Lifecycle::member(records.back().record, "blocked_prior_state"));
  } else if (records.empty() && liveState(issue.body()) == "blocked") {
    facts.set("earliest_observed_state", "blocked");
  }
  if (given(origin.humanApproval)) facts.set("human_recovery_disposition", "approved");
  facts.set("origin_reconciliation_decision_context_ref", IssueTemplate::trimSpace(origin.decisionContext));
  facts.set("origin_reconciliation_implementation_context_ref", context);
  facts.set("origin_reconciliation_investigation_evidence_ref", IssueTemplate::trimSpace(origin.investigation));
  // Only the newest record counts: an origin reconciliation that was followed by another block is
  // not a replay.
  facts.set("origin_reconciliation_replayed", recordIs(records, newest, "origin-reconciliation"));
  return facts;
}

}  // namespace quv::workflow::IssueTransaction
