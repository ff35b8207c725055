/*
 * Carries out a confirmed plan in a fixed order of writes and reads, and stops at the first step
 * that does not pass. A new issue is created at once; an existing one is read again first and its
 * token compared with the planned one. Both ways then share a readback, the validation label, a
 * second readback and, if the plan holds one, the audit comment. compare judges both readbacks,
 * and writeAudit takes its timestamp from the issue that the second one read.
 */
#include <algorithm>

#include "engine/workflow/contract/contract_file.h"
#include "engine/workflow/contract/issue_audit_canonical.h"
#include "engine/workflow/contract/issue_check_run.h"
#include "engine/workflow/gitlab/gitlab_client.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/json/jsonv_python.h"
#include "engine/workflow/lifecycle/issue_audit.h"
#include "engine/workflow/lifecycle/issue_publish_transaction.h"
#include "engine/workflow/lifecycle/issue_transaction_steps.h"
#include "engine/workflow/lifecycle/lifecycle_messages.h"
#include "engine/workflow/lifecycle/lifecycle_rules.h"

namespace quv::workflow::IssueTransaction {
namespace {

using Status = WorkflowCheckResult::Status;

// A write call that reports an error may still have taken effect on the platform, so the finding
// says that the outcome is unknown and not that nothing was written.
WorkflowCheckResult unknown(std::string_view validator, std::string message) {
  return result(validator, Status::failed, {finding(std::string(codeWriteUnknown), std::move(message))});
}
bool has(const std::vector<std::string>& labels, std::string_view label) {
  return std::ranges::find(labels, label) != labels.end();
}

// Reads the issue back and compares it with the plan; nothing when it agrees, else the result to stop with.
std::optional<WorkflowCheckResult> readBack(IssuePlatform& platform, const IssuePlan& plan, std::string_view validator,
                                            bool wantLabel, gitlab::Issue& read) {
  // `read` is replaced as soon as the platform answers, even if the comparison then fails; only a
  // failed read leaves it as it was.
  auto issue = platform.read(plan.iid);
  if (!issue) return platformResult(validator, issue.error());
  read = std::move(*issue);
  auto findings = compare(plan, read, wantLabel);
  if (!findings.empty()) return result(validator, Status::failed, std::move(findings));
  return std::nullopt;
}

}  // namespace

// Gathers every difference instead of stopping at the first, and an empty list means agreement.
// wantLabel is false for the first readback, because the validation label is added only after that
// one has passed.
std::vector<WorkflowCheckFinding> compare(const IssuePlan& plan, const gitlab::Issue& issue, bool wantLabel) {
  std::vector<WorkflowCheckFinding> out;
  if (issue.iid != plan.iid) {
    out.push_back(finding("readback_issue_mismatch", "#" + std::to_string(plan.iid) + "를 읽었는데 #" +
                                                         std::to_string(issue.iid) + "가 왔다"));
  }
  if (issue.title != plan.title) out.push_back(finding("readback_title_mismatch", "GitLab의 제목이 쓴 제목과 다르다"));
  const std::string body = issue.body();
  if (bodyDigest(body) != bodyDigest(plan.body)) {
    out.push_back(finding("readback_body_digest_mismatch", "GitLab의 본문 digest가 쓴 본문과 다르다"));
  }
  const auto contract = ContractFile::extract(body);
  if (!contract) {
    out.push_back(finding("readback_" + contract.error().code, "GitLab 본문에서 계약 marker를 정확히 하나 꺼내지 못했다"));
  } else {
    // Reached only when a contract could be extracted from the body. plan.digest was computed from
    // the canonical JSON of the planned contract, so it is the reference for the contract that
    // came back.
    for (const std::string& code : IssueAudit::qualifyReadback(plan.contract, *contract, plan.digest)) {
      out.push_back(finding(code, LifecycleMessages::message(code)));
    }
    IssueCheckInput input;
    input.contract = body;
    input.sessionAgent = plan.session;
    const auto checks = IssueCheck::run(plan.sources, input);
    // Only the first two results count here, and later ones are ignored. The std::min keeps the
    // index in range when the run gave fewer: with one result the loop runs once, with none not at
    // all.
    for (std::size_t i = 0; i < std::min<std::size_t>(2, checks.size()); ++i) {
      if (checks[i].status == Status::passed) continue;
      const std::string status(WorkflowCheckResult::statusText(checks[i].status));
      out.push_back(finding("readback_" + checks[i].validator + "_" + status,
                            "다시 읽은 본문을 " + checks[i].validator + "로 검사하니 " + status));
    }
  }
  const std::vector<std::string> agents = agentLabels(issue.labels);
  // Exactly one agent label is allowed and it must be the owner. No label, a single foreign one,
  // or the owner beside a second agent all fail.
  if (agents.size() != 1 || agents.front() != plan.owner) {
    std::string listed;
    for (const std::string& a : agents) listed += (listed.empty() ? "" : " ") + a;
    out.push_back(finding("post_write_owner_label_parity_mismatch",
                          "agent:: 라벨이 [" + listed + "]다(" + plan.owner + " 하나여야 한다)"));
  }
  if (wantLabel && !has(issue.labels, validationLabel)) {
    out.push_back(finding("readback_validation_label_missing", "validation:passed 라벨이 없다"));
  }
  return out;
}

WorkflowCheckResult writeAudit(IssuePlatform& platform, const IssuePlan& plan, const gitlab::Issue& issue) {
  if (!plan.audit) return result(auditCheck, Status::passed);
  LifecycleRecord record = *plan.audit;
  // The time comes from the issue as read after the last write, so it cannot be part of the plan.
  // If the platform gave none, the record carries an empty string into the check below.
  record.timestamp = issue.updatedAt.value_or("");
  // The record is checked before it is posted, so one with violations never reaches the issue.
  // Each violation becomes a finding, followed by one saying that no record was written.
  const Lifecycle::Violations violations = Lifecycle::checkAudit(record);
  if (!violations.empty()) {
    std::vector<WorkflowCheckFinding> findings;
    for (const std::string& v : violations) findings.push_back(finding(v, LifecycleMessages::message(v)));
    findings.push_back(finding("audit_record_not_written", "감사 기록이 검사를 통과하지 못해 남기지 않았다"));
    return result(auditCheck, Status::failed, std::move(findings));
  }
  const auto payload = IssueAudit::payload(record);
  if (!payload) return result(auditCheck, Status::failed, {finding("audit_record_not_written", payload.error().message)});
  const std::string comment = IssueAudit::note(record, *payload, plan.approval);

  const auto id = platform.note(plan.iid, comment);
  if (!id) {
    // A lost block record weighs more than others: planning an edit of a blocked issue reads the
    // newest audit record, and the origin facts take the prior state from it.
    const std::string loss = record.transaction == "block" ? "이 Issue는 quv로 resume할 수 없다" : "이 거래의 감사 기록이 빠진다";
    return unknown(auditCheck, "감사 기록 댓글을 남기지 못했다(남았는지 GitLab에서 확인한다). 기록이 없으면 " + loss +
                                   ": " + errText(id.error()));
  }
  const auto notes = platform.notes(plan.iid);
  if (!notes) return platformResult(auditCheck, notes.error());
  const auto expected = JSONV::decode(*payload);
  const std::string number = std::to_string(*id);
  // The comment is looked up by the id that the write returned, so an older comment with an equal
  // record cannot stand in for it.
  const auto written = std::ranges::find(*notes, *id, &gitlab::Note::id);
  if (written == notes->end()) {
    return result(auditCheck, Status::failed,
                  {finding("audit_record_readback_missing", "남긴 댓글 " + number + "를 다시 읽지 못했다")});
  }
  const auto read = IssueAudit::record(*written);
  // Both sides are compared as decoded JSON values, not as text. A comment without a readable
  // record and a payload that does not decode count as a mismatch too.
  if (!read || !expected || !JSONV::equal(JV(*read), *expected)) {
    return result(auditCheck, Status::failed,
                  {finding("audit_record_readback_mismatch", "댓글 " + number + "에서 다시 읽은 감사 기록이 남긴 것과 다르다")});
  }
  return result(auditCheck, Status::passed,
                {finding("audit_record_written", record.transaction + " 감사 기록을 댓글 " + number + "로 남기고 다시 읽어 확인했다")});
}

IssueReport execute(IssuePlatform& platform, const IssuePlan& plan, IssueReport report) {
  // Every return of execute goes through this, so the report is always finished before the caller
  // sees it.
  auto end = [&](std::optional<WorkflowCheckResult> last = std::nullopt) {
    if (last) report.results.push_back(std::move(*last));
    report.finish();
    return report;
  };
  // Nothing is asked here: the call itself stands for the user's confirmation, which the caller
  // must have obtained beforehand.
  report.results.push_back(result(confirmCheck, Status::passed));
  if (plan.unchanged()) {
    return end(result(writeCheck, Status::passed,
                      {finding(std::string(codeNothingToDo), "제목·본문이 같고 validation:passed가 이미 있어 쓰지 않았다")}));
  }

  if (plan.mode == create) {
    // The issue starts with the owner label alone. validation:passed has to wait until the stored
    // body has been read back and checked.
    const auto created = platform.create(plan.title, plan.body, {plan.owner});
    // Set before the result is looked at, because a failed call may still have created the issue.
    // The updates below do the same.
    report.wrote = true;
    if (!created) {
      return end(unknown(writeCheck, "만들기가 실패했다. 만들어졌는지 GitLab에서 확인한다: " + errText(created.error())));
    }
    // The number was foretold as the latest plus one. If 42 was planned and somebody else took 42
    // meanwhile, this issue becomes 43 and its contract names the wrong number, so the run ends
    // here with the issue already created.
    if (created->iid != plan.iid) {
      return end(result(writeCheck, Status::failed,
                        {finding("created_issue_number_mismatch", "#" + std::to_string(created->iid) +
                                                                      "가 만들어졌는데 계약은 #" +
                                                                      std::to_string(plan.iid) + "다")}));
    }
    report.results.push_back(result(writeCheck, Status::passed));
  } else {
    const auto fresh = platform.read(plan.iid);
    if (!fresh) return end(platformResult(recheckCheck, fresh.error()));
    // The token of a fresh read must equal the one from planning. Otherwise the user confirmed a
    // preview of something that has since changed, and the run ends before any write.
    if (gitlab::GitLabClient::token(*fresh) != plan.token) {
      return end(result(recheckCheck, Status::failed,
                        {finding("stale_freshness_token", "미리보기 뒤 Issue가 바뀌었다(본문·상태·라벨). 쓰지 않았다")}));
    }
    report.results.push_back(result(recheckCheck, Status::passed));
    gitlab::Update update;
    if (plan.titleChanged) update.title = plan.title;
    if (plan.bodyChanged) update.body = plan.body;
    // The old label goes in the same update that changes the text, so a run that stops later does
    // not leave validation:passed on a body that nobody has confirmed.
    if (has(plan.labelsBefore, validationLabel)) update.removeLabels = {std::string(validationLabel)};
    // With nothing to change but an absent label, no update is sent here and the run goes straight
    // on to the readback.
    if (update.title || update.body || !update.removeLabels.empty()) {
      const auto written = platform.update(plan.iid, update);
      report.wrote = true;
      if (!written) {
        return end(unknown(writeCheck, "고치기가 실패했다. 바뀌었는지 GitLab에서 확인한다: " + errText(written.error())));
      }
    }
    report.results.push_back(result(writeCheck, Status::passed));
  }

  gitlab::Issue issue;
  if (auto stop = readBack(platform, plan, readbackCheck, false, issue)) return end(std::move(stop));
  report.results.push_back(result(readbackCheck, Status::passed));

  gitlab::Update label;
  label.addLabels = {std::string(validationLabel)};
  const auto labelled = platform.update(plan.iid, label);
  report.wrote = true;
  if (!labelled) return end(unknown(labelCheck, "validation:passed를 붙이지 못했다: " + errText(labelled.error())));
  report.results.push_back(result(labelCheck, Status::passed));

  // Labelling was another write, so the whole issue is compared again, now with the label
  // required. This read also supplies the timestamp for the audit record.
  if (auto stop = readBack(platform, plan, finalReadback, true, issue)) return end(std::move(stop));
  report.results.push_back(result(finalReadback, Status::passed));
  // The audit comment comes last, so it records only a change that was read back. If it fails, the
  // issue stays changed and the report carries the failed result.
  if (plan.audit) report.results.push_back(writeAudit(platform, plan, issue));
  return end();
}

}  // namespace quv::workflow::IssueTransaction
