/*
 * Adds comments to Issues and closes Issues, reading the result back after each write. Closing
 * takes two steps: prepareClose only reads and checks, and returns a plan when everything passed;
 * executeClose takes that plan, reads the Issue again to see that it has not changed, then writes
 * the optional note and closes. Both steps collect their check results in one IssueReport, which
 * the caller passes from the first to the second.
 */
#include "engine/workflow/lifecycle/issue_close.h"

#include <algorithm>

#include "engine/workflow/contract/contract_file.h"
#include "engine/workflow/contract/issue_template.h"
#include "engine/workflow/contract/workflow_ids.h"
#include "engine/workflow/gitlab/gitlab_client.h"
#include "engine/workflow/json/jsonv_repr.h"
#include "engine/workflow/lifecycle/issue_audit.h"
#include "engine/workflow/lifecycle/issue_transaction_steps.h"
#include "engine/workflow/lifecycle/lifecycle_edit_check.h"
#include "engine/workflow/lifecycle/lifecycle_messages.h"
#include "engine/workflow/lifecycle/lifecycle_states.h"

namespace quv::workflow::IssueTransaction {
namespace {

using Status = WorkflowCheckResult::Status;


// Adds the last result, if there is one, before finish() runs, so that finish() sees the complete
// list.
IssueReport finished(IssueReport report, std::optional<WorkflowCheckResult> last = std::nullopt) {
  if (last) report.results.push_back(std::move(*last));
  report.finish();
  return report;
}

}  // namespace

// Returns nothing when the text may be posted, else the blocked result that explains the refusal.
std::optional<WorkflowCheckResult> checkNoteText(std::string_view text) {
  if (IssueTemplate::trimSpace(text).empty()) {
    return result(noteCheck, Status::blocked, {finding("empty_note", "댓글 내용이 없다")});
  }
  // One marker of either kind is enough to refuse: a hand-written comment must not be readable as
  // an audit record by IssueAudit::record.
  if (IssueAudit::occurrences(text, IssueAudit::kStartMarker) > 0 ||
      IssueAudit::occurrences(text, IssueAudit::kEndMarker) > 0) {
    return result(noteCheck, Status::blocked,
                  {finding("note_contains_audit_marker",
                           "댓글에 lifecycle 감사 기록 marker가 있다 — 감사 기록은 issue publish만 남긴다")});
  }
  return std::nullopt;
}

WorkflowCheckResult noteReadback(IssuePlatform& platform, std::int64_t iid, std::int64_t noteID, std::string_view text) {
  const auto notes = platform.notes(iid);
  if (!notes) return platformResult(noteCheck, notes.error());
  const std::string number = std::to_string(noteID);
  // Looks the comment up by the ID the write returned, so another comment with the same text does
  // not count as a success.
  const auto found = std::ranges::find(*notes, noteID, &gitlab::Note::id);
  if (found == notes->end()) {
    return result(noteCheck, Status::failed, {finding("note_readback_missing", "남긴 댓글 " + number + "를 다시 읽지 못했다")});
  }
  // White space at either end is ignored on both sides; any other difference fails the check.
  if (IssueTemplate::trimSpace(found->body) != IssueTemplate::trimSpace(text)) {
    return result(noteCheck, Status::failed,
                  {finding("note_readback_mismatch", "댓글 " + number + "를 다시 읽으니 쓴 글과 다르다")});
  }
  return result(noteCheck, Status::passed, {finding("note_written", "댓글 " + number + "를 남기고 다시 읽어 확인했다")});
}

// The second member of NoteWrite tells whether a write was attempted. It is false only when the
// text was refused before the call; a failed call still gives true, because the comment may have
// reached GitLab.
NoteWrite writeNote(IssuePlatform& platform, std::int64_t iid, std::string_view text) {
  if (auto refused = checkNoteText(text)) return {std::move(*refused), false};
  const auto id = platform.note(iid, std::string(text));
  if (!id) {
    return {result(noteCheck, Status::failed,
                   {finding(std::string(codeWriteUnknown),
                            "댓글을 남기지 못했다. 남았는지 GitLab에서 확인한다: " + errText(id.error()))}),
            true};
  }
  return {noteReadback(platform, iid, *id, text), true};
}

IssueReport addNote(IssuePlatform& platform, std::int64_t iid, std::string_view body) {
  IssueReport report{std::string(noteMode), iid, Status::notRun, false, {}};
  if (auto refused = checkNoteText(body)) return finished(std::move(report), std::move(refused));
  // An Issue that cannot be read ends the call before anything is written.
  const auto issue = platform.read(iid);
  if (!issue) return finished(std::move(report), platformResult(readCheck, issue.error()));
  report.results.push_back(result(readCheck, Status::passed));
  NoteWrite written = writeNote(platform, iid, body);
  report.wrote = written.tried;
  return finished(std::move(report), std::move(written.result));
}

PreparedClose prepareClose(IssuePlatform& platform, std::int64_t iid, std::string_view session, std::string_view actor,
                           std::string_view note) {
  IssueReport report{std::string(close), iid, Status::notRun, false, {}};
  // Moves `report` out, so each use has to be the last step of the function, as in `return
  // stop(...)`.
  auto stop = [&](std::optional<WorkflowCheckResult> last = std::nullopt) {
    return PreparedClose{std::nullopt, finished(std::move(report), std::move(last))};
  };
  if (!WorkflowIDs::isUpperAlnum4(session)) {
    return stop(result(sessionCheck, Status::blocked,
                       {finding("session_agent_missing", "세션 에이전트 ID가 없거나 형식이 틀렸다")}));
  }
  // An empty note means that no comment is wanted, so it is not reported as an empty one.
  if (!note.empty()) {
    if (auto refused = checkNoteText(note)) return stop(std::move(refused));
  }
  const auto issue = platform.read(iid);
  if (!issue) return stop(platformResult(readCheck, issue.error()));
  // This stop reports passed but carries no plan, so a caller has to test for the plan and not
  // just the status.
  if (issue->state == "closed") {
    return stop(result(readCheck, Status::passed,
                       {finding(std::string(codeAlreadyClosed),
                                "#" + std::to_string(iid) + "는 이미 닫혀 있다. 아무것도 쓰지 않는다")}));
  }
  report.results.push_back(result(readCheck, Status::passed));
  const std::string body = issue->body();
  const auto contract = ContractFile::extract(body);
  if (!contract) {
    const std::string& code = contract.error().code;
    return stop(result(lifecycleCheck, Status::blocked, {finding(code, LifecycleMessages::message(code))}));
  }
  const JV& workflow = Lifecycle::member(*contract, "workflow");
  const JV& stateValue = Lifecycle::member(workflow, "state");
  const std::string* owner = Lifecycle::member(workflow, "owner").string();
  // A state that is missing or not a string becomes "" in the plan; the finding below prints the
  // raw value instead.
  const std::string state = stateValue.string() != nullptr ? *stateValue.string() : std::string();
  // A failed ownership check does not stop here, so the user sees ownership and lifecycle problems
  // in one report.
  report.results.push_back(ownership(issue->labels, owner != nullptr ? *owner : std::string(), session));

  LifecycleEdit edit;
  edit.iid = iid;
  edit.labels = issue->labels;
  edit.updatedAt = issue->updatedAt.value_or("");
  edit.body = body;
  edit.actor = std::string(actor);
  edit.action = "closed";
  const LifecycleOutcome outcome = Lifecycle::checkEdit(edit);
  WorkflowCheckResult lifecycle = lifecycleResult(lifecycleCheck, outcome);
  // Adds advice on the next step beside the violation itself; it does not change the status of the
  // result.
  if (std::ranges::find(outcome.violations, "close_requires_terminal_canonical_state") != outcome.violations.end()) {
    lifecycle.findings.push_back(
        finding("close_next", "계약 workflow.state가 " + JSONV::str(stateValue) +
                                  "다. 일이 끝났으면 issue publish로 done을(이미 끝난 일은 completion-reconciliation: "
                                  "--completion-mr·--human-approval), 그만두면 cancelled를 먼저 게시한 뒤 닫는다"));
  }
  report.results.push_back(std::move(lifecycle));
  // A single result that has not passed, such as ownership, is enough to withhold the plan.
  if (WorkflowCheckResult::overall(report.results) != Status::passed) return stop();

  // Keeps the Issue as read here and its token, which executeClose compares with a fresh read.
  IssueClosePlan plan{iid, *issue, gitlab::GitLabClient::token(*issue), state, std::string(note)};
  return {std::move(plan), finished(std::move(report))};
}

IssueReport executeClose(IssuePlatform& platform, const IssueClosePlan& plan, IssueReport report) {
  report.results.push_back(result(confirmCheck, Status::passed));
  const auto fresh = platform.read(plan.iid);
  if (!fresh) return finished(std::move(report), platformResult(recheckCheck, fresh.error()));
  // Guards against edits made between preview and confirmation; on a mismatch neither the note nor
  // the close is sent.
  if (gitlab::GitLabClient::token(*fresh) != plan.token || fresh->state != plan.current.state) {
    return finished(std::move(report),
                    result(recheckCheck, Status::failed,
                           {finding("stale_freshness_token", "미리보기 뒤 Issue가 바뀌었다(본문·상태·라벨). 닫지 않았다")}));
  }
  report.results.push_back(result(recheckCheck, Status::passed));
  // The note goes first, so if it fails or cannot be read back the Issue stays open.
  if (!plan.note.empty()) {
    NoteWrite written = writeNote(platform, plan.iid, plan.note);
    report.wrote = report.wrote || written.tried;
    const bool ok = written.result.status == Status::passed;
    report.results.push_back(std::move(written.result));
    if (!ok) return finished(std::move(report));
  }
  gitlab::Update update;
  update.stateEvent = "close";
  const auto closed = platform.update(plan.iid, update);
  // Set before the answer is examined, because a failed request may still have closed the Issue.
  report.wrote = true;
  if (!closed) {
    return finished(std::move(report),
                    result(writeCheck, Status::failed,
                           {finding(std::string(codeWriteUnknown),
                                    "닫기가 실패했다. 닫혔는지 GitLab에서 확인한다: " + errText(closed.error()))}));
  }
  report.results.push_back(result(writeCheck, Status::passed));
  // The answer to the update is not taken as proof; state and body are judged on a new read.
  const auto read = platform.read(plan.iid);
  if (!read) return finished(std::move(report), platformResult(readbackCheck, read.error()));
  if (read->state != "closed") {
    return finished(std::move(report),
                    result(readbackCheck, Status::failed,
                           {finding("readback_not_closed",
                                    "다시 읽으니 #" + std::to_string(plan.iid) + "가 " + read->state + "다")}));
  }
  // Compares with the body from the preview. A mismatch is reported as failed, but the Issue is
  // already closed by then and is not reopened.
  if (bodyDigest(read->body()) != bodyDigest(plan.current.body())) {
    return finished(std::move(report), result(readbackCheck, Status::failed,
                                              {finding("readback_body_digest_mismatch", "닫는 사이 본문이 바뀌었다")}));
  }
  return finished(std::move(report), result(readbackCheck, Status::passed));
}

}  // namespace quv::workflow::IssueTransaction
