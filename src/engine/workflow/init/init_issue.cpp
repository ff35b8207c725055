/*
 * Builds the texts around the initialization Issue and makes the one exchange with GitLab that
 * creates it. issueBody turns the template and the record into the body that createIssue sends and
 * compares with what it reads back, and resultComment later sums up the record, the gate and the
 * checks. previewText lists a plan by action and calls previewDiff for skipped files. Apart from
 * createIssue, the functions here only compute text from their arguments.
 */
#include "engine/workflow/init/init_issue.h"

#include <utility>

#include "engine/base/joined.h"
#include "engine/base/text.h"
#include "engine/workflow/gitlab/gitlab_mask.h"
#include "engine/workflow/json/line_diff.h"
#include "engine/workflow/lifecycle/issue_transaction_steps.h"

namespace quv::workflow::WorkflowInit {
using Status = WorkflowCheckResult::Status;

namespace {

constexpr std::string_view kVerification =
    "quv workflow init: before Bootstrap the Target Project Initialization validator (Go port of "
    "validate_target_project_initialization.py) and the target-project-initialization schema; after Bootstrap "
    "the DC-6/DC-7 schemas and cross-checks of BOOTSTRAP.md read back; the result is a comment on this Issue";

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, not at its start, so a value that contains its
  // own placeholder is inserted once instead of being expanded without end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

CreatedIssue outcome(std::int64_t iid, Status status, std::string code, std::string message) {
  return {iid, {std::string(issueCheck), status, {{std::move(code), std::nullopt, std::move(message)}}}};
}

std::string code(std::string_view value) { return "`" + std::string(value) + "`"; }

}  // namespace

std::expected<std::string, WorkflowError> issueBody(std::string_view templateText,
                                                    const WorkflowInitialization::Record& record) {
  const auto boolean = [](bool b) { return std::string(b ? "true" : "false"); };
  // The order of the rows matters: an inserted value that itself holds the placeholder of a later
  // row is filled in when that row's turn comes, while one naming an earlier row stays and is
  // refused below.
  const std::pair<std::string_view, std::string> values[] = {
      {"target_repository", record.target.repositoryIdentity},
      {"target_initial_revision", record.target.initialRevision},
      {"template_id", record.template_.templateID},
      {"template_revision", record.template_.revision},
      {"initialization_mode", record.mode},
      {"platform", record.selection.platform},
      {"execution_variant", record.selection.executionVariant},
      {"consumers", text::joined(record.selection.consumers, ", ")},
      {"runtime", boolean(record.selection.runtime)},
      {"development", boolean(record.selection.development)},
      {"tools", boolean(record.selection.tools)},
      {"authorization", record.authorization},
      {"rollback_revision", record.rollbackRevision},
      {"verification", std::string(kVerification)},
  };
  std::string body(templateText);
  for (const auto& [key, value] : values) replaceAll(body, "{{" + std::string(key) + "}}", value);
  // Looks through the filled body, so a "{{" brought in by a value is refused just like an unknown
  // placeholder in the template. For "{{owner}}" at offset 10 the closing braces are found at 17,
  // and 17 + 2 - 10 gives the 9 characters to quote; without closing braces the rest of the body
  // is quoted.
  const std::size_t open = body.find("{{");
  if (open == std::string::npos) return body;
  const std::size_t close = body.find("}}", open);
  const std::string piece = body.substr(open, close == std::string::npos ? std::string::npos : close + 2 - open);
  return std::unexpected(WorkflowError::message("초기화 Issue 틀에 채우지 못한 자리 " + piece + "가 있다"));
}

CreatedIssue createIssue(const Issues& issues, const std::string& title, const std::string& body,
                         std::stop_token stop) {
  auto created = issues.create(title, body, {}, stop);
  // Blocked with iid 0 tells the caller that no Issue number is known. From here on an Issue
  // exists, so the later failures return its iid and also name it in the message.
  if (!created) {
    return outcome(0, Status::blocked, "issue_create_failed", gitlab::maskSecrets(created.error().description()));
  }
  const std::int64_t iid = created->iid;
  const std::string tag = "#" + std::to_string(iid) + ": ";
  constexpr std::string_view kept = " — 파일은 쓰지 않았다";
  auto read = issues.read(iid, stop);
  if (!read) {
    return outcome(iid, Status::failed, "issue_readback_mismatch",
                   tag + gitlab::maskSecrets(read.error().description()) + std::string(kept));
  }
  // The title is compared as text and the body through bodyDigest on both sides. A null
  // description counts as an empty body, so it matches only if the body sent has the digest of
  // empty text.
  if (read->title != title ||
      IssueTransaction::bodyDigest(read->description.value_or("")) != IssueTransaction::bodyDigest(body)) {
    return outcome(iid, Status::failed, "issue_readback_mismatch",
                   tag + "다시 읽은 제목·본문이 쓴 것과 다르다" + std::string(kept));
  }
  return {iid, {std::string(issueCheck), Status::passed, {}}};
}

std::string resultComment(const WorkflowInitialization::Record& record, const WorkflowBootstrap::Status& gate,
                          const std::vector<WorkflowCheckResult>& results) {
  std::string out = "## Initialization result (quv workflow init)\n\n";
  out += "- state: " + code(record.state) + "\n";
  out += "- mode: " + code(record.mode) + "\n";
  out += "- rollback revision: " + code(record.rollbackRevision) + "\n";
  out += "- Bootstrap Gate (AGENTS.md §3.1): " + code(gate.state);
  if (!gate.projectID.empty()) out += " — project_id " + code(gate.projectID);
  // The blank line ends the bullet list, so that Markdown starts the table as a block of its own.
  out += "\n\n| check | status |\n|---|---|\n";
  for (const WorkflowCheckResult& result : results) {
    out += "| " + result.validator + " | " + std::string(WorkflowCheckResult::statusText(result.status)) + " |\n";
  }
  out += "\nOperational Qualification, Release and Deployment are not implied. A human closes this Issue.\n";
  return out;
}

std::string previewText(const Plan& plan, std::string_view pack) {
  // The order here is the order of the preview. An action without a row would drop its items from
  // the text silently, so a new Action value needs a row too.
  constexpr std::pair<std::string_view, Action> groups[] = {
      {"만들 파일", Action::create},
      {"기존 파일 끝에 더함", Action::append},
      {"합쳐 고침", Action::update},
      {"같아서 그대로 둠", Action::same},
      {"달라서 건너뜀(덮어쓰지 않음)", Action::skip},
  };
  std::string out = "미리보기 — " + std::string(pack) + "\n";
  for (const auto& [title, action] : groups) {
    std::vector<const Item*> items;
    for (const Item& item : plan.items) {
      if (item.action == action) items.push_back(&item);
    }
    if (items.empty()) continue;
    out += "  " + std::string(title) + " (" + std::to_string(items.size()) + "):\n";
    for (const Item* item : items) {
      out += "    " + item->path;
      if (!item->note.empty() && action != Action::same) out += " — " + item->note;
      out += "\n";
      if (action != Action::skip) continue;
      // Both sides are repaired to valid UTF-8 before the comparison, since a repository file can
      // hold any bytes; a missing side is compared as empty text.
      out += previewDiff(lineDiff(text::repairUTF8(item->before.value_or("")),
                                  text::repairUTF8(item->want.value_or(""))));
    }
  }
  out += "  git: 브랜치·인덱스·커밋은 건드리지 않는다\n";
  return out;
}

std::string previewDiff(const BodyDiff& diff) {
  constexpr std::size_t kShownLines = 6;
  std::string out = "      차이: 이 저장소 → 팩, +" + std::to_string(diff.added) + " -" + std::to_string(diff.removed) + "줄\n";
  for (std::size_t i = 0; i < diff.lines.size() && i < kShownLines; ++i) {
    out += "        " + gitlab::maskSecrets(diff.lines[i]) + "\n";
  }
  // The size is compared first because an unsigned subtraction would wrap for short diffs. With 10
  // lines held and diff.more at 3, six are shown, 4 lie beyond, and the closing line reports 7
  // more; with 4 lines and nothing more, no closing line is written.
  const std::size_t beyond = diff.lines.size() > kShownLines ? diff.lines.size() - kShownLines : 0;
  const std::int64_t rest = static_cast<std::int64_t>(beyond) + diff.more;
  if (rest > 0) out += "        … 바뀐 줄 " + std::to_string(rest) + "개 더\n";
  return out;
}

}  // namespace quv::workflow::WorkflowInit
