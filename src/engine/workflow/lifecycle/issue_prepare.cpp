/*
 * Builds the plan for creating or editing an issue from reading platform calls alone, and hands it
 * out only when the finished report has passed. prepare runs the checks that both modes share,
 * from the session ID through contract validation to the issue number, then passes the partly
 * filled plan to createPath or editPath. Those add what the platform says now, run the lifecycle
 * and revision checks and finish through ended. The number, digest and token stored on the way are
 * what the execution later compares the issue with.
 */
#include <algorithm>

#include "engine/base/sha256.h"
#include "engine/base/text.h"
#include "engine/workflow/contract/contract_file.h"
#include "engine/workflow/contract/issue_audit_canonical.h"
#include "engine/workflow/contract/issue_publish.h"
#include "engine/workflow/contract/workflow_ids.h"
#include "engine/workflow/gitlab/gitlab_client.h"
#include "engine/workflow/json/jsonv_repr.h"
#include "engine/workflow/lifecycle/issue_evidence.h"
#include "engine/workflow/lifecycle/issue_publish_transaction.h"
#include "engine/workflow/lifecycle/issue_transaction_steps.h"
#include "engine/workflow/lifecycle/lifecycle_edit_check.h"
#include "engine/workflow/lifecycle/lifecycle_states.h"
#include "engine/workflow/lifecycle/revision_rules.h"

namespace quv::workflow::IssueTransaction {
namespace {

using Status = WorkflowCheckResult::Status;

WorkflowCheckResult one(std::string_view validator, Status status, std::string code, std::string message) {
  return result(validator, status, {finding(std::move(code), std::move(message))});
}
WorkflowCheckResult passed(std::string_view validator) { return result(validator, Status::passed); }

// The run so far, ended: no plan and the finished report.
Prepared stopped(IssueReport report) {
  report.finish();
  return {std::nullopt, std::move(report)};
}

// The lifecycle, ownership and revision results are added without a return of their own, so this
// is the place where a failure among them takes the plan away.
Prepared ended(IssuePlan plan, IssueReport report) {
  report.finish();
  if (report.status != Status::passed) return {std::nullopt, std::move(report)};
  return {std::move(plan), std::move(report)};
}

// An absent value or one of another type gives an empty string, so the callers need no null check.
std::string stringAt(const JV& value) {
  const std::string* s = value.string();
  return s != nullptr ? *s : std::string();
}

Prepared createPath(IssuePlatform& platform, std::uint64_t number, IssuePlan plan, IssueReport report) {
  const auto latest = platform.latestIID();
  if (!latest) {
    report.results.push_back(platformResult(readCheck, latest.error()));
    return stopped(std::move(report));
  }
  report.results.push_back(passed(readCheck));
  // The contract has to name the number the platform will give next: with 41 as the latest only 42
  // passes, and in a project without issues only 1.
  const std::int64_t next = *latest + 1;
  if (number != static_cast<std::uint64_t>(next)) {
    report.results.push_back(one(numberCheck, Status::blocked, "issue_id_not_next",
                                 "새 Issue는 #" + std::to_string(next) + "가 되는데 계약 issue_id는 #" +
                                     std::to_string(number) + "다"));
    return stopped(std::move(report));
  }
  report.results.push_back(passed(numberCheck));
  plan.iid = next;
  report.issue = next;
  plan.labelsBefore.clear();
  // This is the state after the whole run. The execution creates the issue with the owner label
  // and adds the second one later.
  plan.labelsAfter = {plan.owner, std::string(validationLabel)};

  LifecycleOutcome outcome;
  // A new issue has no live body to compare with, so its lifecycle check is this one rule: the
  // contract must start in "draft".
  if (Lifecycle::isString(Lifecycle::member(Lifecycle::member(plan.contract, "workflow"), "state"), "draft")) {
    outcome.transaction = "create";
  } else {
    outcome.status = LifecycleOutcome::Status::failed;
    outcome.violations = {"create_requires_initial_draft_state"};
  }
  report.results.push_back(lifecycleResult(lifecycleCheck, outcome));
  // No current contract and an empty revision value tell the revision check that nothing came
  // before.
  report.results.push_back(revisionResult(Lifecycle::authorizeRevision(plan.contract, std::nullopt, JV())));
  return ended(std::move(plan), std::move(report));
}

// The audit records of the issue: only the notes of the account the platform acts for count, so that
// nobody else who may comment can plant a record.
std::expected<std::vector<IssueAudit::Record>, PlatformError> auditRecords(IssuePlatform& platform,
                                                                          std::int64_t iid) {
  const auto user = platform.currentUser();
  if (!user) return std::unexpected(user.error());
  auto notes = platform.notes(iid);
  if (!notes) return std::unexpected(notes.error());
  // An empty author is dropped explicitly, so it could not match even an empty user name. The
  // erasure keeps the order of the remaining notes, on which callers rely when they take the last
  // record as the newest.
  std::erase_if(*notes, [&](const gitlab::Note& n) { return n.author.empty() || n.author != *user; });
  return IssueAudit::records(*notes);
}

std::string recordsMessage(const std::vector<IssueAudit::Record>& records) {
  if (records.empty()) return "이 Issue에는 감사 기록 댓글이 없다";
  const IssueAudit::Record& newest = records.back();
  return "감사 기록 " + std::to_string(records.size()) + "개를 읽었다(가장 최근: 댓글 " +
         std::to_string(newest.note.id) + ", " + JSONV::str(Lifecycle::member(newest.record, "transaction")) + ")";
}

// All comparisons rest on the one read at the top. Only failed platform reads stop the run early;
// other failures are collected, so the user sees them together.
Prepared editPath(IssuePlatform& platform, const IssueTransactionInput& input, IssuePlan plan, IssueReport report) {
  const auto live = platform.read(input.iid);
  if (!live) {
    report.results.push_back(platformResult(readCheck, live.error()));
    return stopped(std::move(report));
  }
  report.results.push_back(passed(readCheck));
  const std::string liveBody = live->body();
  plan.current = *live;
  // Taken from the same read as the body and labels, so it stands for exactly what the preview
  // shows.
  plan.token = gitlab::GitLabClient::token(*live);
  plan.labelsBefore = live->labels;
  // Removing the label before appending it keeps it from appearing twice: "bug, validation:passed"
  // stays as it is, and "bug" gains the label at its end.
  plan.labelsAfter = without(live->labels, validationLabel);
  plan.labelsAfter.emplace_back(validationLabel);
  plan.titleChanged = plan.title != live->title;
  plan.bodyChanged = plan.body != liveBody;

  report.results.push_back(ownership(live->labels, plan.owner, input.publish.sessionAgent));
  // Passed without a test, since the issue was read a moment ago. The real comparison is made by
  // the execution, against plan.token.
  report.results.push_back(passed(freshnessCheck));

  LifecycleEdit edit;
  edit.iid = input.iid;
  edit.labels = live->labels;
  edit.updatedAt = live->updatedAt.value_or("");
  edit.previousBody = liveBody;
  edit.body = input.publish.body;
  edit.actor = input.actor;

  const std::string liveState = IssueTransaction::liveState(liveBody);
  std::vector<IssueAudit::Record> records;
  // The audit records cost two more platform calls, so they are read only for a reconciliation or
  // a blocked issue, the cases that use them.
  if (input.completion || input.origin || liveState == "blocked") {
    auto read = auditRecords(platform, input.iid);
    if (!read) {
      report.results.push_back(platformResult(auditReadCheck, read.error()));
      return stopped(std::move(report));
    }
    records = std::move(*read);
    report.results.push_back(one(auditReadCheck, Status::passed, "audit_records_read", recordsMessage(records)));

    if (input.completion) {
      CompletionEvidence evidence = completionFacts(platform, *live, *input.completion, records);
      report.results.push_back(std::move(evidence.result));
      // Only a failed read ends the run. Evidence that was read and found insufficient goes on, so
      // that the lifecycle findings are reported beside it.
      if (!evidence.readOK) return stopped(std::move(report));
      edit.action = "completion-reconciliation";
      edit.completion = JV(std::move(evidence.facts));
      plan.approval = input.completion->humanApproval;
    } else if (input.origin) {
      edit.action = "origin-reconciliation";
      // The check gets the live body and no previous one, so the drafted body is not judged as an
      // ordinary edit. It enters only through the target state in the origin facts.
      edit.body = liveBody;
      edit.previousBody.reset();
      plan.approval = input.origin->humanApproval;
      const std::string context = input.actor + " session " + input.publish.sessionAgent;
      // The state the reconciliation leads to is the one the drafted body asks for: the live one is
      // "blocked" whenever an origin reconciliation can apply at all.
      edit.origin = JV(originFacts(*live, IssueTransaction::liveState(input.publish.body), *input.origin, records,
                                   context));
    } else if (!records.empty()) {
      // Reached only for a blocked issue without a reconciliation. The newest record alone is
      // handed over; with none, the field stays unset and the lifecycle check decides.
      edit.auditRecord = JV(records.back().record);
    }
  }

  const LifecycleOutcome outcome = Lifecycle::checkEdit(edit);
  report.results.push_back(lifecycleResult(lifecycleCheck, outcome));
  // The record is planned only if the edit was allowed. Its timestamp is filled in after the last
  // write.
  if (outcome.status == LifecycleOutcome::Status::passed && outcome.record) plan.audit = outcome.record;

  std::optional<JObject> current;
  JV currentRevision;
  // A live body without a readable contract leaves both values empty for the revision check to
  // judge. The revision is taken out before the contract is moved away.
  if (auto extracted = ContractFile::extract(liveBody)) {
    currentRevision = Lifecycle::member(Lifecycle::member(*extracted, "contract_metadata"), "semantic_revision");
    current = std::move(*extracted);
  }
  report.results.push_back(revisionResult(Lifecycle::authorizeRevision(plan.contract, current, currentRevision)));
  return ended(std::move(plan), std::move(report));
}

}  // namespace

bool storableTitle(std::string_view title) {
  // The length 6 is given because the set ends in a NUL character, at which a view made from the
  // bare literal would stop.
  if (!title.empty() && std::string_view(" \t\v\f\r\0", 6).find(title.back()) != std::string_view::npos) return false;
  // Counts Unicode scalars, not bytes: 255 Korean syllables pass although they take 765 bytes in
  // UTF-8, and a 256th is refused. An empty title passes this test.
  return text::scalarCount(title) <= 255;
}

Prepared prepare(IssuePlatform& platform, const IssueTransactionInput& input) {
  // An iid of 0 means that a new issue is to be created; the same test picks the path at the end.
  IssueReport report{input.iid == 0 ? std::string(create) : std::string(edit), input.iid, Status::notRun, false, {}};
  const bool creating = input.iid == 0;

  // The checks from here to the validation need only the input, so a wrong call ends before the
  // platform is asked anything.
  if (!WorkflowIDs::isUpperAlnum4(input.publish.sessionAgent)) {
    report.results.push_back(
        one(sessionCheck, Status::blocked, "session_agent_missing", "세션 에이전트 ID가 없거나 형식이 틀렸다"));
    return stopped(std::move(report));
  }
  if (input.origin && (creating || input.completion)) {
    report.results.push_back(one(lifecycleCheck, Status::blocked, "origin_requires_edit",
                                 "origin-reconciliation은 이미 있는 blocked Issue(--issue)에만, "
                                 "completion-reconciliation과 따로 한다"));
    return stopped(std::move(report));
  }
  if (input.completion && creating) {
    report.results.push_back(one(evidenceCheck, Status::blocked, "completion_requires_edit",
                                 "completion-reconciliation은 이미 있는 Issue(--issue)에만 한다"));
    return stopped(std::move(report));
  }

  IssuePublish::Validation validation = IssuePublish::validate(input.publish);
  // The verdict is taken before the results are moved into the report, because the moved-from
  // entries could no longer be judged.
  const Status verdict = WorkflowCheckResult::overall(validation.results);
  for (WorkflowCheckResult& r : validation.results) report.results.push_back(std::move(r));
  if (verdict != Status::passed || !validation.contract) return stopped(std::move(report));

  IssuePlan plan;
  plan.mode = report.mode;
  plan.iid = input.iid;
  plan.contract = std::move(*validation.contract);
  const JV& workflow = Lifecycle::member(plan.contract, "workflow");
  plan.owner = stringAt(Lifecycle::member(workflow, "owner"));
  plan.title = stringAt(Lifecycle::member(plan.contract, "title"));
  const std::string issueID = stringAt(Lifecycle::member(plan.contract, "issue_id"));
  plan.body = input.publish.body;
  // The digest is taken over canonical JSON, so it depends on the contract's content and not on
  // how the body lays it out.
  plan.digest = SHA256::digestText(IssueAudit::canonicalJSON(JV(plan.contract)));
  plan.session = input.publish.sessionAgent;
  plan.sources = input.publish.sources;

  // Caught here because a title that GitLab shortens would be stored differently and then fail the
  // title comparison of the readback, after the write.
  if (!storableTitle(plan.title)) {
    report.results.push_back(one(titleCheck, Status::failed, "title_not_storable",
                                 "GitLab은 제목 끝 공백을 지우고 255자까지만 받는다 — 제목 끝 공백을 지우고 255자 "
                                 "이내로 쓴다"));
    return stopped(std::move(report));
  }

  const auto ref = WorkflowIDs::parse(issueID);
  if (!ref || ref->mergeRequest) {
    std::optional<std::int64_t> next;
    if (creating) {
      // This lookup only improves the message by naming the number to use. If it fails, the
      // message goes out without one and the result stays blocked.
      if (const auto latest = platform.latestIID()) next = *latest + 1;
    }
    report.results.push_back(
        one(numberCheck, Status::blocked, "issue_id_not_a_number", notANumberText(issueID, next)));
    return stopped(std::move(report));
  }
  // For a new issue there is no given number to compare with, so createPath checks the contract's
  // number against the latest one.
  if (creating) return createPath(platform, ref->number, std::move(plan), std::move(report));
  if (ref->number != static_cast<std::uint64_t>(input.iid)) {
    report.results.push_back(one(numberCheck, Status::blocked, "issue_id_mismatch",
                                 "계약 issue_id는 #" + std::to_string(ref->number) + "인데 --issue는 #" +
                                     std::to_string(input.iid) + "다"));
    return stopped(std::move(report));
  }
  report.results.push_back(passed(numberCheck));
  return editPath(platform, input, std::move(plan), std::move(report));
}

}  // namespace quv::workflow::IssueTransaction
