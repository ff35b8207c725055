/*
 * Writes the answers of the merge request tool from results that are already decided; nothing here
 * contacts GitLab. A report goes through one of three texts: the plan text for mode "plan"
 * whatever its status, otherwise the failure text or the success text. Only the failure text
 * becomes an error result, so a blocked plan still reaches the model as a normal answer. The
 * status answer takes a separate path, passing on the JSON it was given or the reason there is
 * none.
 */
#include "engine/workflow/tools/workflow_mr_render.h"

#include <algorithm>

#include "engine/base/text.h"
#include "engine/workflow/json/jschema.h"
#include "engine/workflow/tools/workflow_issue_tool.h"
#include "engine/workflow/tools/workflow_tool_input.h"

namespace quv::workflow::WorkflowMRRender {
namespace {

using Status = WorkflowCheckResult::Status;
using tool_input::withoutOuterLineFeeds;

// Matched against finding codes to choose the next step of a plan, so it must equal the code the
// checks put in their findings.
constexpr std::string_view kNotFinished = "pipeline_not_finished";

// One matching finding in any result is enough, even when other checks are blocked as well.
bool pipelineStillRunning(const WorkflowMR::Report& report) {
  return std::ranges::any_of(report.results, [](const WorkflowCheckResult& result) {
    return std::ranges::any_of(result.findings, [](const auto& finding) { return finding.code == kNotFinished; });
  });
}

// The results are listed only when something did not pass; a passed plan shows just the preview
// and the status.
std::string planText(const WorkflowMRTool::Call& call, const WorkflowMR::Report& report, const std::string& preview,
                     const std::string& results) {
  const Status status = report.status();
  const std::string name(WorkflowCheckResult::statusText(status));
  std::string out;
  if (!preview.empty()) out += preview + "\n";
  if (status != Status::passed) out += results;
  out += "  검사: " + name + "\n";
  // This test comes before the general blocked case, which would otherwise catch it. If the call
  // already set when_pipeline_succeeds, the same advice would send the model round in a loop, so
  // it gets the general step instead.
  if (status != Status::passed && pipelineStillRunning(report) && !call.whenPipelineSucceeds) {
    out += "  다음: 파이프라인이 아직 돈다 — 기다리지 말고 when_pipeline_succeeds:true로 다시 mode:plan을 부른다(성공하면 "
           "GitLab이 병합한다).\n";
  } else if (status == Status::passed) {
    out += "  다음: 미리보기를 사용자에게 보여 주고 분명한 확인을 받은 뒤 confirm:true로 실행한다.\n";
  } else {
    out += "  다음: 막힌 검사를 사용자에게 알리고 고친 뒤 다시 mode:plan으로 계획한다.\n";
  }
  return std::string(withoutOuterLineFeeds(out));
}

std::string failedText(const WorkflowMRTool::Call& call, const std::string& name, const std::string& preview,
                       const std::string& results) {
  // A merge request not yet created has no number: iid 7 gives "!7", and below 1 the quoted title
  // stands in.
  const std::string label = call.iid >= 1 ? "!" + std::to_string(call.iid) : JSchema::goQuote(call.title);
  std::string rest = preview.empty() ? results : preview + "\n" + results;
  return "mr " + call.mode + " " + label + ": " + name + "\n" + std::string(withoutOuterLineFeeds(rest));
}

std::string passedText(const WorkflowMRTool::Call& call, const WorkflowMR::Report& report) {
  // Uses the report's number and not the call's, since a call that creates a merge request has no
  // number to give.
  const std::string label =
      report.iid >= 1 ? "Merge Request !" + std::to_string(report.iid) : std::string("새 Merge Request");
  const std::string wrote = report.wrote ? "true" : "false";
  // Comes before the ordinary wording because the merge is only scheduled at this point, and
  // saying it was merged would be untrue.
  if (report.autoMerged) {
    return "mr merge: passed\n  " + label + "에 '파이프라인이 성공하면 병합'을 걸었다(아직 병합 전)\n  쓴 것: " + wrote +
           "\n  다음: 사용자에게 알리고 이 턴을 끝낸다. 파이프라인을 기다리지 않는다 — GitLab이 성공하면 병합하고, "
           "실패하면 병합하지 않는다. GitLab에서 다시 읽어 확인했다.";
  }
  const std::string verb = call.mode == "merge" ? "병합했다" : "만들었다";
  return "mr " + call.mode + ": passed\n  " + label + "를 " + verb + "\n  쓴 것: " + wrote +
         "\n  다음: 결과를 사용자에게 알린다. GitLab에서 다시 읽어 확인했다.";
}

}  // namespace

ToolOutput status(const std::expected<std::string, MRFailure>& result) {
  if (!result) return ToolOutput::error("workflowmr: mr status printed no JSON\n" + result.error().description);
  return ToolOutput{std::string(withoutOuterLineFeeds(*result)) + "\n  다음: 결과를 사용자에게 알린다(읽기만 했다).",
                    false,
                    {}};
}

ToolOutput report(const WorkflowMRTool::Call& call, const WorkflowMR::Report& report) {
  const std::string preview(text::trim(report.preview, text::TrimSet::whitespacesAndNewlines));
  const std::string results = WorkflowIssueTool::results(report.results);
  // Returns before the status is tested, which is what keeps a blocked plan from becoming an
  // error.
  if (call.mode == "plan") return ToolOutput{planText(call, report, preview, results), false, {}};
  const Status status = report.status();
  if (status != Status::passed) {
    return ToolOutput::error(
        failedText(call, std::string(WorkflowCheckResult::statusText(status)), preview, results));
  }
  return ToolOutput{passedText(call, report), false, {}};
}

}  // namespace quv::workflow::WorkflowMRRender
