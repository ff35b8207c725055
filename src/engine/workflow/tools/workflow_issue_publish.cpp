// Modes "plan" and "publish": the two files read inside the session folder, the draft, the transaction's
// checks, the write gates, then the preview (plan) or the guarded write (publish).
#include <algorithm>

#include "engine/base/text.h"
#include "engine/workflow/gitlab/gitlab_mask.h"
#include "engine/workflow/lifecycle/issue_publish_transaction.h"
#include "engine/workflow/lifecycle/issue_transaction_steps.h"
#include "engine/workflow/tools/workflow_issue_texts.h"
#include "engine/workflow/tools/workflow_issue_tool.h"
#include "engine/workflow/tools/workflow_tool_input.h"

namespace quv::workflow {
namespace {

namespace T = WorkflowIssueTexts;
namespace IT = IssueTransaction;
using Status = WorkflowCheckResult::Status;

// The most a contract or an authoring document may hold.
constexpr std::size_t kDocumentMaxBytes = 4u << 20;

// The status words reach the model verbatim in the answers below, for example after "  검사: " in a
// plan.
std::string word(Status status) { return std::string(WorkflowCheckResult::statusText(status)); }
std::string yesNo(bool value) { return value ? "true" : "false"; }

std::string trimmed(std::string_view text) {
  return std::string(text::trim(text, text::TrimSet::whitespacesAndNewlines));
}

// Counts line feeds, not lines, so "a\nb\n" gives 2 and "a\nb" gives 1. Every body size shown in
// this tool's previews comes from here.
std::size_t lineFeeds(std::string_view text) { return static_cast<std::size_t>(std::ranges::count(text, '\n')); }

// Two labels come out as "a, b". An empty list becomes a visible word, so a preview never shows a
// bare arrow when an Issue has no labels before or after.
std::string joined(const std::vector<std::string>& labels) {
  if (labels.empty()) return "(없음)";
  std::string out;
  for (const std::string& label : labels) out += (out.empty() ? "" : ", ") + label;
  return out;
}

// Used for what stops a call before a draft exists: an unreadable file or an agent ID that could
// not be read. It is an error result in plan mode as well as in publish mode.
ToolOutput draftBlocked(std::string_view line) {
  return ToolOutput::error(std::string(T::kDraftHead) + "blocked\n" + std::string(line));
}

}  // namespace

// Runs plan and publish along one path, so a publish repeats each check its plan made. The two
// part only at the end, where plan stops at the report and publish hands the plan to execute.
// Every earlier return leaves the write undone.
ToolOutput WorkflowIssueTool::publish(const Call& call, IssuePlatform& gitlab, const ToolContext& context) const {
  // The session folder is tried first and documentFolder only when that gives nothing, so a file
  // present in both is taken from the session folder. Paths resolve against context.cwd even when
  // the call names another project folder.
  const auto document = [&](const std::string& path) {
    auto bytes = workflowSessionFile(path, context.cwd, context.readDenied, kDocumentMaxBytes);
    if (!bytes && documentFolder) bytes = workflowSessionFile(path, *documentFolder, context.readDenied, kDocumentMaxBytes);
    return bytes;
  };
  const auto contractBytes = document(call.contract);
  if (!contractBytes) return draftBlocked(std::string(T::kContractUnreadable) + call.contract);
  const auto fieldsBytes = document(call.fields);
  if (!fieldsBytes) return draftBlocked(std::string(T::kFieldsUnreadable) + call.fields);
  const std::filesystem::path project = call.project.value_or(context.cwd);
  // A failed lookup stops the call here, while a lookup that succeeds with an empty ID goes on.
  // The draft is then still made and can be shown with the blocked result.
  const auto agent = sessionAgent(project);
  if (!agent) return draftBlocked("  " + agent.error().message);

  const IssueCheckSources checkSources = sources();
  const auto drafted = IssuePublish::draft(*contractBytes, *fieldsBytes, agent->id, checkSources);
  if (!drafted) {
    // The status word is chosen by the opening of the message: one that starts with
    // kTemplateRefused is reported as "failed", any other as "blocked". Rewording either side
    // alone changes the status the model sees.
    const std::string& message = drafted.error().message;
    return ToolOutput::error(std::string(T::kDraftHead) +
                             (message.starts_with(T::kTemplateRefused) ? "failed" : "blocked") + "\n" + message);
  }
  const IssueDraftResult& draft = *drafted;
  // A draft with failing checks ends the call before the platform is used, and the answer holds
  // the check results without the body.
  if (draft.status() != Status::passed) {
    return ToolOutput::error(std::string(T::kDraftHead) + word(draft.status()) + "\n" + results(draft.results));
  }
  if (agent->id.empty()) {
    // No transaction has run yet, so this report is built by hand. An issue number below 1 means a
    // new Issue, which gives the create mode; 12 gives the edit mode.
    IssueReport report{.mode = std::string(call.issue < 1 ? IT::create : IT::edit), .issue = call.issue};
    report.results.push_back(IT::result("publish", Status::blocked,
                                        {IT::finding(std::string(T::kAgentMissingCode), std::string(T::kAgentMissing))}));
    return finishPublish(call, draft, report.finish(), "", std::nullopt);
  }

  const std::string agentLine = std::string(T::kAgentLine) + agent->id + " (" + agent->source + ")";
  // The transaction gets the same body, fields, agent ID and check sources that the draft used, so
  // both judge the same material.
  IssueTransactionInput input{IssuePublishInput{draft.body, IssuePublish::templateReader(checkSources), *fieldsBytes,
                                                agent->id, checkSources}};
  input.iid = call.issue;
  input.actor = "quv:agent::" + agent->id;
  // Completion is set only for a real MR number. The approval text travels with it and is
  // otherwise left out of the input.
  if (call.completionMR >= 1) input.completion = IssueCompletion{call.completionMR, call.humanApproval};
  IT::Prepared prepared = IT::prepare(gitlab, input);
  // Without a plan there is nothing to preview or write, so the report that prepare made is the
  // whole answer.
  if (!prepared.plan) return finishPublish(call, draft, prepared.report, agentLine, std::nullopt);

  IssueReport report = std::move(prepared.report);
  // The gates run for plan too, so a plan shows the user the same blocks a publish would meet. The
  // report is finished after each added result to bring its status up to date, and results after
  // the first gate that fails are left out.
  for (WorkflowCheckResult& gate : gates.check(gitlab, agent->id, project)) {
    const bool passed = gate.status == Status::passed;
    report.results.push_back(std::move(gate));
    report.finish();
    if (!passed) return finishPublish(call, draft, report, agentLine, std::nullopt);
  }
  // Built before execute runs, so the text after a write still describes the planned change from
  // the old state to the new one.
  const std::string preview = agentLine + "\n" + publishPreview(*prepared.plan);
  if (call.mode == "plan") return finishPublish(call, draft, IT::planned(std::move(report)), preview, draft.body);
  return finishPublish(call, draft, IT::execute(gitlab, *prepared.plan, std::move(report)), preview, std::nullopt);
}

// Turns a report into the answer for either mode. Only a publish that did not pass becomes an
// error; a blocked plan is an ordinary answer whose text carries the status, the results and the
// draft body, so the model can show them.
ToolOutput WorkflowIssueTool::finishPublish(const Call& call, const IssueDraftResult& draft, const IssueReport& report,
                                            std::string_view preview, const std::optional<std::string>& body) {
  const std::string shown = trimmed(preview);
  const std::string status = word(report.status);
  const bool passed = report.status == Status::passed;
  if (call.mode == "publish" && !passed) {
    // With no preview the text would start with an empty line, which is why the outer line feeds
    // are taken off after joining.
    return ToolOutput::error("workflow issue publish " + targetName(report, call.issue) + ": " + status + "\n" +
                             std::string(tool_input::withoutOuterLineFeeds(shown + "\n" + results(report.results))));
  }
  if (call.mode == "publish") {
    // An edit gives "Issue #12". A new Issue gives "새 Issue #12" once the report has its number,
    // and "새 Issue" while that is below 1.
    const std::string issue = report.mode == IT::edit ? "Issue #" + std::to_string(report.issue)
                              : report.issue < 1      ? std::string("새 Issue")
                                                      : "새 Issue #" + std::to_string(report.issue);
    return ToolOutput{"workflow issue publish: passed\n  " + issue + "\n  제목: " + draft.title + "\n  쓴 것: " +
                          yesNo(report.wrote) + "\n" + results(report.results) + std::string(T::kPublishNext),
                      false,
                      {}};
  }
  const std::string& text = body ? *body : draft.body;
  std::string out = "Issue 계획: " + targetName(report, call.issue) + "\n";
  if (!shown.empty()) out += shown + "\n";
  out += results(report.results);
  out += "  제목: " + draft.title + "\n";
  out += "  검사: " + status + "\n";
  out += std::string(passed ? T::kPlanNext : T::kPlanBlockedNext) + "\n";
  out += "본문(" + std::to_string(lineFeeds(text)) + "줄):\n";
  out += text;
  return ToolOutput{std::string(tool_input::withoutOuterLineFeeds(out)), false, {}};
}

// Prefers the report's number and falls back to the call's. A call with issue 0 and a create
// report holding 31 gives "새 Issue #31"; an edit of 7 whose report still has 0 gives "Issue #7
// 고치기".
std::string WorkflowIssueTool::targetName(const IssueReport& report, std::int64_t issue) {
  if (report.mode != IT::edit && issue < 1) {
    return report.issue < 1 ? "새 Issue" : "새 Issue #" + std::to_string(report.issue);
  }
  return "Issue #" + std::to_string(report.issue != 0 ? report.issue : issue) + " 고치기";
}

// Names the target from a plan's own mode and number, with no fallback to the call: create with 0
// gives "새 Issue", and an edit of 12 gives "#12 고치기".
std::string WorkflowIssueTool::issueRef(std::string_view mode, std::int64_t iid) {
  if (mode == IT::create) return iid == 0 ? "새 Issue" : "새 Issue #" + std::to_string(iid);
  return "#" + std::to_string(iid) + " 고치기";
}

// Renders the plan as text without changing it or asking the platform again. Titles and changed
// body lines pass through maskSecrets before they are added.
std::string WorkflowIssueTool::publishPreview(const IssuePlan& plan) {
  using gitlab::maskSecrets;
  const bool edit = plan.mode == IT::edit;
  std::string out = "미리보기 — " + issueRef(plan.mode, plan.iid) + "\n";
  // The old title is shown only when it changes. An absent current Issue counts as an empty title
  // here, and as an empty body in the diff below.
  if (edit && plan.titleChanged) {
    out += "  제목: " + maskSecrets(plan.current ? plan.current->title : std::string()) + "\n";
    out += "     → " + maskSecrets(plan.title) + "\n";
  } else if (edit) {
    out += "  제목: 같음 — " + maskSecrets(plan.title) + "\n";
  } else {
    out += "  제목: " + maskSecrets(plan.title) + "\n";
  }
  out += "  라벨: " + joined(plan.labelsBefore) + " → " + joined(plan.labelsAfter) + std::string(T::kLabelsNote) + "\n";
  out += "  계약: owner " + plan.owner + " · digest " + plan.digest + "\n";
  if (plan.mode == IT::create) {
    out += "  본문: " + std::to_string(lineFeeds(plan.body)) + "줄 (새로 만듦)\n";
  } else if (plan.bodyChanged) {
    // Three added lines and one removed read "+3 -1줄". The diff may hold back some changed lines;
    // diff.more counts those, so the reader can tell that the list is not complete.
    const BodyDiff diff = lineDiff(plan.current ? plan.current->body() : std::string(), plan.body);
    out += "  본문: +" + std::to_string(diff.added) + " -" + std::to_string(diff.removed) + "줄";
    if (!diff.sections.empty()) out += " (바뀐 절: " + joined(diff.sections) + ")";
    out += "\n";
    for (const std::string& line : diff.lines) out += "    " + maskSecrets(line) + "\n";
    if (diff.more > 0) out += "    … 바뀐 줄 " + std::to_string(diff.more) + "개 더\n";
  } else {
    out += "  본문: 같음\n";
  }
  return out;
}

}  // namespace quv::workflow
