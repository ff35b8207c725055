/*
 * Turns platform errors, label lists, rule verdicts and issue bodies into the step results and
 * strings that a guarded transaction reports. The checks build their entries through `finding` and
 * `result`, and rule codes get their sentences in `explained`. The functions share no state and
 * can run in any order, except that `planned` finishes a report and so belongs at its end.
 */
#include "engine/workflow/lifecycle/issue_transaction_steps.h"

#include <algorithm>

#include "engine/base/sha256.h"
#include "engine/workflow/contract/contract_file.h"
#include "engine/workflow/gitlab/gitlab_mask.h"
#include "engine/workflow/json/jschema.h"
#include "engine/workflow/json/jsonv_repr.h"
#include "engine/workflow/lifecycle/lifecycle_messages.h"
#include "engine/workflow/lifecycle/lifecycle_states.h"

namespace quv::workflow::IssueTransaction {
namespace {

using Status = WorkflowCheckResult::Status;

// One finding per code, in the order given; duplicates are kept.
std::vector<WorkflowCheckFinding> explained(const std::vector<std::string>& codes) {
  std::vector<WorkflowCheckFinding> out;
  for (const std::string& code : codes) out.push_back(finding(code, LifecycleMessages::message(code)));
  return out;
}

}  // namespace

WorkflowCheckFinding finding(std::string code, std::string message) {
  return WorkflowCheckFinding{std::move(code), std::nullopt, std::move(message)};
}

WorkflowCheckResult result(std::string_view validator, Status status, std::vector<WorkflowCheckFinding> findings) {
  return WorkflowCheckResult{std::string(validator), status, std::move(findings)};
}

IssueReport planned(IssueReport report) {
  // Appended before finish, because finish folds only the results already in the list.
  report.results.push_back(
      result(planCheck, Status::passed, {finding("plan_only", "미리보기까지만 검사했고 아무것도 쓰지 않았다(--plan)")}));
  report.finish();
  return report;
}

WorkflowCheckResult platformResult(std::string_view validator, const PlatformError& error) {
  // Either kind of platform error gives blocked, never failed: the step could not be judged. Text
  // without a structured failure goes through gitlab::summary, so the raw error text does not
  // enter the report.
  if (error.failure) {
    return result(validator, Status::blocked,
                  {finding(std::string(gitlab::rawValue(error.failure->code)), error.failure->summary)});
  }
  return result(validator, Status::blocked,
                {finding(std::string(gitlab::rawValue(gitlab::Code::failed)), gitlab::summary(error.text))});
}

std::string errText(const PlatformError& error) {
  return error.failure ? error.failure->description() : gitlab::summary(error.text);
}

std::vector<std::string> agentLabels(const std::vector<std::string>& labels) {
  std::vector<std::string> out;
  std::ranges::copy_if(labels, std::back_inserter(out), [](const std::string& l) { return l.starts_with("agent::"); });
  return out;
}

// The count comes first because the later rules need a single label to compare. With labels
// {"agent::a", "bug"} and owner "agent::a", session "a" passes and session "b" gives
// issue_owner_session_mismatch.
WorkflowCheckResult ownership(const std::vector<std::string>& labels, std::string_view owner, std::string_view session) {
  const std::vector<std::string> agent = agentLabels(labels);
  // No agent label and several are both refused; the same label listed twice counts as two.
  if (agent.size() != 1) {
    return result(ownershipCheck, Status::blocked,
                  {finding("exactly_one_agent_owner_required",
                           "Issue의 agent:: 라벨이 " + std::to_string(agent.size()) + "개다(정확히 하나여야 한다)")});
  }
  const std::string& label = agent.front();
  if (label != owner) {
    return result(ownershipCheck, Status::blocked,
                  {finding("candidate_owner_label_mismatch",
                           "Issue의 owner 라벨 " + label + "가 계약 owner " + std::string(owner) + "와 다르다")});
  }
  // The owner arrives with its prefix but the session as a bare ID, so the prefix is added before
  // comparing.
  const std::string mine = "agent::" + std::string(session);
  if (label != mine) {
    return result(ownershipCheck, Status::blocked,
                  {finding("issue_owner_session_mismatch", "Issue의 owner " + label + "가 이 세션 " + mine + "가 아니다")});
  }
  return result(ownershipCheck, Status::passed);
}

WorkflowCheckResult lifecycleResult(std::string_view validator, const LifecycleOutcome& outcome) {
  const Status status = LifecycleOutcome::resultStatus(outcome.status);
  // Status is tested before the record, since a failed outcome can still carry one and must not
  // announce a planned audit comment.
  if (status != Status::passed) return result(validator, status, explained(outcome.violations));
  // A pass without a record, such as a close or a plain state transition, has no audit comment to
  // announce.
  if (!outcome.record) return result(validator, status);
  const std::string message = "게시 뒤 " + outcome.transaction + " 감사 기록(" + JSONV::str(outcome.record->priorState) +
                              " → " + JSONV::str(outcome.record->newState) +
                              ", actor·시각·근거·contract revision)을 이 Issue 댓글로 남긴다";
  return result(validator, status, {finding("lifecycle_audit_record_planned", message)});
}

WorkflowCheckResult revisionResult(const std::vector<std::string>& violations) {
  if (violations.empty()) return result(revisionCheck, Status::passed);
  return result(revisionCheck, Status::failed, explained(violations));
}

// Makes bodies that differ only in line ending style or trailing newlines digest alike.
// "a\r\n\rb\n\n" becomes "a\n\nb" before hashing. Trailing spaces still count, and so do blank
// lines inside the body.
std::string bodyDigest(std::string_view body) {
  std::string bytes;
  bytes.reserve(body.size());
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\r') {
      bytes += body[i];
      continue;
    }
    bytes += '\n';
    // Skips the LF of a CR LF pair, which would otherwise become two line breaks.
    if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
  }
  while (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
  return SHA256::digestText(bytes);
}

// Compares whole labels, so a label that merely begins with `label` stays; every copy of an exact
// match goes.
std::vector<std::string> without(const std::vector<std::string>& labels, std::string_view label) {
  std::vector<std::string> out;
  std::ranges::copy_if(labels, std::back_inserter(out), [&](const std::string& l) { return l != label; });
  return out;
}

// An unreadable contract and a state that is not a string both give "", so a caller cannot tell
// the two apart.
std::string liveState(std::string_view body) {
  const auto contract = ContractFile::extract(body);
  if (!contract) return {};
  const std::string* state = Lifecycle::member(Lifecycle::member(*contract, "workflow"), "state").string();
  return state != nullptr ? *state : std::string();
}

std::string notANumberText(std::string_view issueID, std::optional<std::int64_t> next) {
  std::string out = "계약 issue_id " + JSchema::goQuote(issueID) + "는 Issue 번호가 아니다";
  // The advice is added only when the next number is known: with next 12 the message also tells
  // the author to put "#12" in issue_id.
  if (next) {
    const std::string number = std::to_string(*next);
    out += " — 새 Issue는 #" + number + "가 된다: issue_id에 \"#" + number + "\"를 넣는다";
  }
  return out;
}

}  // namespace quv::workflow::IssueTransaction
