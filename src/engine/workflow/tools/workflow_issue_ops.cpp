// Modes "read", "note", "close_plan" and "close": the issue read back as JSON, one comment added, and the
// close checked, previewed and carried out. Every write runs only after the session's agent ID was found and
// every write gate passed.
#include "engine/base/text.h"
#include "engine/workflow/contract/contract_file.h"
#include "engine/workflow/gitlab/gitlab_mask.h"
#include "engine/workflow/json/jsonv_repr.h"
#include "engine/workflow/lifecycle/issue_transaction_steps.h"
#include "engine/workflow/tools/workflow_issue_texts.h"
#include "engine/workflow/tools/workflow_issue_tool.h"
#include "engine/workflow/tools/workflow_tool_input.h"

namespace quv::workflow {
namespace {

namespace T = WorkflowIssueTexts;
namespace IT = IssueTransaction;
using Status = WorkflowCheckResult::Status;

std::string word(Status status) { return std::string(WorkflowCheckResult::statusText(status)); }

// The value is handed over as decimal digits, so a large ID isn't rounded by a conversion to
// floating point.
JV number(std::int64_t value) { return JV::number(std::to_string(value)); }

// A member of the contract's "workflow" object as text: a string as it is, anything else (a missing member
// too) as Python shows it.
std::string contractText(const JObject& workflow, std::string_view key) {
  const JV* member = workflow[key];
  if (member == nullptr) return JSONV::repr(JV());
  if (const std::string* text = member->string()) return *text;
  return JSONV::repr(*member);
}

// A report that stopped before anything was read: one blocked result of the operation's validator.
IssueReport stopped(std::string_view mode, std::int64_t issue, std::string_view validator, std::string_view code,
                    std::string message) {
  IssueReport report{.mode = std::string(mode), .issue = issue};
  report.results.push_back(IT::result(validator, Status::blocked, {IT::finding(std::string(code), std::move(message))}));
  return report.finish();
}

bool anyFinding(const IssueReport& report, std::string_view code) {
  for (const WorkflowCheckResult& result : report.results) {
    for (const WorkflowCheckFinding& finding : result.findings) {
      if (finding.code == code) return true;
    }
  }
  return false;
}

}  // namespace

// read leaves before the agent lookup and the gates. The other modes share one path: the agent,
// the preparation of a close, the gates, then the operation. Any mode that is neither read nor
// note is prepared as a close, and only close_plan stops short of executeClose.
ToolOutput WorkflowIssueTool::ops(const Call& call, IssuePlatform& gitlab, const ToolContext& context) const {
  if (call.mode == "read") return view(call, gitlab);
  const bool noting = call.mode == "note";
  // Also serves as the report's mode, so a close_plan report starts out under the close name.
  // finishOp tells the two apart by call.mode instead.
  const std::string validator(noting ? IT::noteMode : IT::close);
  const std::filesystem::path project = call.project.value_or(context.cwd);
  // A comment is a write like a close: the same agent lookup and gates run before it.
  const auto agent = sessionAgent(project);
  if (!agent) {
    return finishOp(call, stopped(validator, call.issue, validator, T::kAgentUnreadableCode, agent.error().message), "");
  }
  if (agent->id.empty()) {
    return finishOp(call, stopped(validator, call.issue, validator, T::kAgentMissingCode, std::string(T::kAgentMissing)),
                    "");
  }
  const std::string agentLine = std::string(T::kAgentLine) + agent->id + " (" + agent->source + ")";

  std::optional<IssueClosePlan> plan;
  IssueReport report{.mode = validator, .issue = call.issue};
  if (!noting) {
    // Prepared before the gates run, so a close that can't be planned ends here without asking
    // them. Its report replaces the empty one, and the gates' results are appended after its own.
    IT::PreparedClose prepared =
        IT::prepareClose(gitlab, call.issue, agent->id, "quv:agent::" + agent->id, call.message);
    if (!prepared.plan) return finishOp(call, prepared.report, agentLine);
    plan = std::move(prepared.plan);
    report = std::move(prepared.report);
  }
  for (WorkflowCheckResult& gate : gates.check(gitlab, agent->id, project)) {
    const bool passed = gate.status == Status::passed;
    report.results.push_back(std::move(gate));
    // finishOp goes by report.status, so the report is finished again with each added result
    // before it can be handed over.
    report.finish();
    // The first gate that doesn't pass ends the operation, and its result is already in the report
    // by then.
    if (!passed) return finishOp(call, report, agentLine);
  }
  if (noting) {
    IssueReport noted = IT::addNote(gitlab, call.issue, call.message);
    // addNote returns a report of its own, so the gate results are put in front of its results to
    // keep the order in which the checks ran.
    noted.results.insert(noted.results.begin(), report.results.begin(), report.results.end());
    return finishOp(call, noted.finish(), "");
  }
  const std::string preview = agentLine + "\n" + closePreview(*plan);
  // Up to here close_plan and close do the same work, so a plan also shows a gate that would stop
  // the close. The two part only now: planned isn't given the platform, executeClose is.
  if (call.mode == "close_plan") return finishOp(call, IT::planned(std::move(report)), preview);
  return finishOp(call, IT::executeClose(gitlab, *plan, std::move(report)), preview);
}

ToolOutput WorkflowIssueTool::view(const Call& call, IssuePlatform& gitlab) {
  const std::string head = "workflowissue: issue view #" + std::to_string(call.issue) + ": ";
  const auto issue = gitlab.read(call.issue);
  if (!issue) return ToolOutput::error(head + gitlab::maskSecrets(issue.error().describe()));
  JObject out;
  out.set("iid", number(issue->iid));
  out.set("title", issue->title);
  out.set("state", issue->state);
  JArray labels;
  for (const std::string& label : issue->labels) labels.emplace_back(label);
  out.set("labels", std::move(labels));
  // A missing time becomes an empty string, so the member is present in every successful view.
  out.set("updated_at", issue->updatedAt.value_or(std::string()));
  const std::string body = issue->body();
  const auto contract = ContractFile::extract(body);
  // A body without a readable contract doesn't fail the view. The reason goes into contract_error,
  // as the code alone or as code and detail joined by a colon, and the rest of the issue is still
  // returned.
  if (!contract) {
    const ContractFailure& failure = contract.error();
    out.set("contract_error", failure.detail.empty() ? failure.code : failure.code + ": " + failure.detail);
  } else if (const JV* workflow = (*contract)["workflow"]; workflow != nullptr && workflow->object() != nullptr) {
    const std::string state = contractText(*workflow->object(), "state");
    const std::string owner = contractText(*workflow->object(), "owner");
    // Only a member that is an empty string is left out here. A missing member comes back from
    // contractText as Python's text for null, so it is still shown.
    if (!state.empty()) out.set("contract_state", state);
    if (!owner.empty()) out.set("contract_owner", owner);
  }
  out.set("body", body);
  if (call.notes) {
    const auto notes = gitlab.notes(call.issue);
    // Failed notes end the whole view, unlike a failed contract. The notes member is left out when
    // there are no comments to show, so returning the issue without it would look like an issue
    // without comments.
    if (!notes) {
      return ToolOutput::error(head + "#" + std::to_string(call.issue) + std::string(T::kNotesUnread) +
                               gitlab::maskSecrets(notes.error().describe()));
    }
    JArray shown;
    for (const gitlab::Note& note : *notes) {
      // System notes are GitLab's own entries about changes to the issue, not comments somebody
      // wrote.
      if (note.system) continue;
      JObject item;
      item.set("id", number(note.id));
      item.set("author", note.author);
      item.set("created_at", note.createdAt);
      // Set only when the two times differ; a comment without the member has the same time for
      // both.
      if (note.updatedAt != note.createdAt) item.set("edited", true);
      item.set("body", note.body);
      shown.emplace_back(std::move(item));
    }
    if (!shown.empty()) out.set("notes", std::move(shown));
  }
  return ToolOutput{pretty(JV(std::move(out))) + "\n" + std::string(T::kReadNext), false, {}};
}

// A close_plan comes back as normal output even when blocked, because the results are what was
// asked for, while a note or close that didn't pass becomes a tool error. The preview text appears
// in a plan and in an error, but not after a passed note or close.
ToolOutput WorkflowIssueTool::finishOp(const Call& call, const IssueReport& report, std::string_view preview) {
  const std::string shown(text::trim(preview, text::TrimSet::whitespacesAndNewlines));
  const std::string issue = std::to_string(call.issue);
  const std::string status = word(report.status);
  const bool passed = report.status == Status::passed;
  if (call.mode == "close_plan") {
    std::string out = "Issue #" + issue + " 닫기 계획\n";
    if (!shown.empty()) out += shown + "\n";
    out += results(report.results);
    out += "  검사: " + status + "\n";
    // An issue that is already closed can still have a passed report, so the status alone can't
    // choose the next step. The finding selects the text for a pass; a blocked plan gets the same
    // text either way.
    if (anyFinding(report, IT::codeAlreadyClosed)) {
      out += std::string(passed ? T::kAlreadyClosedNext : T::kCloseBlockedNext);
    } else {
      out += std::string(passed ? T::kClosePlanNext : T::kCloseBlockedNext);
    }
    return ToolOutput{std::move(out), false, {}};
  }
  const bool noting = call.mode == "note";
  const std::string operation = noting ? "note" : "close";
  if (!passed) {
    // The status alone doesn't say whether anything was changed. A close can carry a comment that
    // goes before it, so report.wrote is shown beside the status.
    return ToolOutput::error(
        "workflow issue " + operation + " #" + issue + ": " + status + " (쓴 것: " + (report.wrote ? "true" : "false") +
        ")\n" + std::string(tool_input::withoutOuterLineFeeds(shown + "\n" + results(report.results))));
  }
  // A close can pass without writing anything, and then it gets the text for an issue that was
  // closed before.
  const std::string outcome(noting ? T::kNoted : report.wrote ? T::kClosed : T::kWasClosed);
  return ToolOutput{"workflow issue " + operation + ": passed\n  Issue #" + issue + ": " + outcome + "\n" +
                        results(report.results) + std::string(T::kOpNext),
                    false,
                    {}};
}

std::string WorkflowIssueTool::closePreview(const IssueClosePlan& plan) {
  std::string out = "미리보기 — #" + std::to_string(plan.iid) + " 닫기\n";
  out += "  제목: " + gitlab::maskSecrets(plan.current.title) + "\n";
  out += "  계약 workflow.state: " + plan.state + " · GitLab: opened → closed\n";
  if (!plan.note.empty()) {
    out += "  닫기 전 댓글:\n";
    // Masked as a whole before it is cut into lines. The newlines at the end are then dropped so
    // they don't show up as blank indented lines; blank lines inside the note stay.
    std::string note = gitlab::maskSecrets(plan.note);
    while (note.ends_with('\n')) note.pop_back();
    std::size_t start = 0;
    // Writes each line that ends in a newline; the line after the loop writes the rest. For a,
    // newline, b the loop writes a and moves start to 2, and b follows below. A note of one line
    // skips the loop.
    for (std::size_t end = note.find('\n'); end != std::string::npos; start = end + 1, end = note.find('\n', start)) {
      out += "    " + note.substr(start, end - start) + "\n";
    }
    out += "    " + note.substr(start) + "\n";
  }
  return out;
}

}  // namespace quv::workflow
