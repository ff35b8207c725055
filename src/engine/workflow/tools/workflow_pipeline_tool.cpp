/*
 * Answers one call with the state of a CI pipeline, read once or until a time bound. run tests the
 * mode, the timeout and the folder in that order, and a refusal ends the call before a platform is
 * obtained. WorkflowMR::pipelineStatus does the reading, and rendered turns its result into the
 * answer. The timeout serves both as the bound of the wait and as the number in the time-out
 * message.
 */
#include "engine/workflow/tools/workflow_pipeline_tool.h"

#include <string>

#include "engine/workflow/json/jschema.h"
#include "engine/workflow/mr/pipeline_status.h"
#include "engine/workflow/tools/workflow_issue_tool.h"
#include "engine/workflow/tools/workflow_tool_input.h"

namespace quv::workflow {
namespace {

using tool_input::property;

// The limits 120 and 900 are written out here, in spec and in the refusal of timeoutOf, so they
// have to change along with defaultTimeout and maxWait.
constexpr std::string_view kDescription =
    "Read the newest CI pipeline of this quv workflow project (of ref, default the checked-out branch) with its "
    "jobs (name, stage, status, duration), through GitLab; read only. A branch that was pushed for a merge request "
    "gets its pipeline at refs/merge-requests/<iid>/head, which the branch ref does not list: when the branch has "
    "no pipeline the open merge request's head pipeline is read instead, and the report says which merge request "
    "answered (merge_request, merge_request_ref). mode \"status\" reads once. mode \"wait\" reads again until the "
    "pipeline finishes or the timeout (seconds, default 120, max 900) runs out, then reports the state at that "
    "moment — it never waits without a bound. Use this instead of polling `glab api` in a long Bash command.";

// The time-out of a call in seconds, or the refusal of one out of range. Anything but a whole number, and 0,
// is the default.
std::expected<std::int64_t, std::string> timeoutOf(const JSONValue& input) {
  const std::optional<double> number = tool_input::wholeNumber(input, "timeout");
  if (!number || *number == 0) return WorkflowPipelineTool::defaultTimeout;
  // The range is tested on the double before the cast, because converting a double that does not
  // fit the integer type is undefined. 900 passes; 901 and -1 are refused.
  if (*number >= 1 && *number <= static_cast<double>(WorkflowPipelineTool::maxWait)) {
    return static_cast<std::int64_t>(*number);
  }
  std::string written;
  // Printed from the double, since a refused value may be too large for an integer.
  appendJSONNumber(written, *number);
  return std::unexpected("workflowpipeline: timeout " + written + "초 (want 1..900)");
}

ToolOutput rendered(const std::expected<WorkflowMR::PipelineReport, MRFailure>& result, std::int64_t timeout) {
  if (!result) {
    return ToolOutput::error("workflowpipeline: pipeline status printed no JSON\n" + result.error().description);
  }
  // The outer line feeds go and exactly one is put back, so the lines added below start on a line
  // of their own.
  std::string out = std::string(tool_input::withoutOuterLineFeeds(result->json())) + "\n";
  // Running out of time is an answer, not an error: the JSON read last is still shown, followed by
  // the advice to ask the user. The choice rests on timedOut alone, so any other result gets its
  // check line whatever the status is.
  if (result->timedOut) {
    out += "  다음: " + std::to_string(timeout) +
           "초 안에 끝나지 않았다. 지금 상태를 사용자에게 알리고, 더 기다릴지는 사용자에게 묻는다.\n";
  } else {
    out += "  검사: " + std::string(WorkflowCheckResult::statusText(result->status)) +
           "\n  다음: 결과를 사용자에게 알린다(읽기만 했다).\n";
  }
  return ToolOutput{std::string(tool_input::withoutOuterLineFeeds(out)), false, {}};
}

}  // namespace

ToolSpec WorkflowPipelineTool::spec() const {
  JSONObject properties{
      {"dir", property("string", "the workflow project folder inside the session folder, when the session folder is "
                                 "not the project (e.g. ./<name>); default: the session folder")},
      {"mode", tool_input::choice({"status", "wait"},
                                  "status reads once; wait reads until the pipeline finishes or timeout runs out")},
      {"ref", property("string", "branch whose latest pipeline to read (default: the checked-out branch); when that "
                                 "branch has no pipeline of its own, the open merge request's head pipeline is read "
                                 "instead")},
      {"timeout", property("integer", "wait: seconds to wait at most (default 120, max 900)")},
  };
  return ToolSpec{std::string(name), std::string(kDescription),
                  JSONObject{{"type", "object"}, {"properties", std::move(properties)},
                             {"required", JSONArray{"mode"}}}};
}

ToolOutput WorkflowPipelineTool::run(const JSONValue& input, const ToolContext& context, std::stop_token stop) {
  const std::string mode = tool_input::text(input, "mode");
  if (mode != "status" && mode != "wait") {
    return ToolOutput::error("workflowpipeline: unknown mode " + JSchema::goQuote(mode) + " (want status or wait)");
  }
  // The timeout is tested in both modes, so a status call with timeout 901 is refused too,
  // although it does not wait.
  const auto timeout = timeoutOf(input);
  if (!timeout) return ToolOutput::error(timeout.error());
  const auto folder = WorkflowIssueTool::projectDir(tool_input::text(input, "dir"), context.cwd);
  if (!folder) return ToolOutput::error(folder.error().message);
  const std::filesystem::path project = folder->value_or(context.cwd);
  const std::shared_ptr<const gitlab::MRPlatform> gitlab = platform(project, stop);
  // The clock is held by pointer and not owned, so it must outlive the tool. The stop token goes
  // to the platform as well as to this read.
  return rendered(WorkflowMR::pipelineStatus(*gitlab, tool_input::text(input, "ref"), mode == "wait",
                                             static_cast<double>(*timeout), poll, project, branch, *clock, stop),
                  *timeout);
}

}  // namespace quv::workflow
