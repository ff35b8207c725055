/*
 * Converts statuses to and from their texts, folds a list of results into one status and builds
 * the JSON form. One table serves both directions of the text conversion, so the two cannot drift
 * apart.
 */
#include "engine/workflow/contract/workflow_check_result.h"

#include <array>
#include <utility>

namespace quv::workflow {
namespace {

using Status = WorkflowCheckResult::Status;

// The array size is fixed at four: a new status needs a new row and a larger size, or its text
// comes out empty.
constexpr std::array<std::pair<Status, std::string_view>, 4> kTexts{{
    {Status::passed, "passed"},
    {Status::failed, "failed"},
    {Status::blocked, "blocked"},
    {Status::notRun, "not_run"},
}};

}  // namespace

std::string_view WorkflowCheckResult::statusText(Status status) {
  for (const auto& [s, text] : kTexts) {
    if (s == status) return text;
  }
  return {};
}

std::optional<Status> WorkflowCheckResult::statusFromText(std::string_view text) {
  for (const auto& [s, form] : kTexts) {
    if (form == text) return s;
  }
  return std::nullopt;
}

Status WorkflowCheckResult::overall(const std::vector<WorkflowCheckResult>& results) {
  if (results.empty()) return Status::notRun;
  Status running = Status::passed;
  for (const WorkflowCheckResult& result : results) {
    switch (result.status) {
      case Status::blocked:
        // Nothing outranks blocked, so the remaining results need not be read.
        return Status::blocked;
      case Status::failed:
        running = Status::failed;
        break;
      case Status::notRun:
        // A failure already seen must survive a later check that did not run: passed, failed,
        // notRun folds to failed.
        if (running != Status::failed) running = Status::notRun;
        break;
      case Status::passed:
        break;
    }
  }
  return running;
}

JObject WorkflowCheckResult::json() const {
  JArray items;
  items.reserve(findings.size());
  for (const WorkflowCheckFinding& finding : findings) {
    JObject item;
    item.set("code", finding.code);
    // An empty path is treated like an absent one, so readers never meet an empty "path" member.
    if (finding.path && !finding.path->empty()) item.set("path", *finding.path);
    item.set("message", finding.message);
    items.emplace_back(std::move(item));
  }
  JObject out;
  out.set("validator", validator);
  out.set("status", statusText(status));
  out.set("findings", std::move(items));
  return out;
}

JArray WorkflowCheckResult::json(const std::vector<WorkflowCheckResult>& results) {
  JArray out;
  out.reserve(results.size());
  for (const WorkflowCheckResult& result : results) out.emplace_back(result.json());
  return out;
}

}  // namespace quv::workflow
