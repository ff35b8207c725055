/*
 * Prints a pipeline report as JSON and supplies result and summaryOf, with which the merge, status
 * and pipeline code words its outcomes.
 */
#include "engine/workflow/mr/mr_report.h"

#include <utility>

#include "engine/workflow/gitlab/gitlab_mask.h"
#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/mr/mr_json.h"

namespace quv::workflow::WorkflowMR {

std::string PipelineReport::json() const {
  JObject out;
  out.set("ref", ref);
  out.set("status", std::string(WorkflowCheckResult::statusText(status)));
  out.set("waited", waited);
  out.set("timed_out", timedOut);
  static const std::vector<gitlab::GitLabJob> none;
  const std::vector<gitlab::GitLabJob>& read = jobs ? *jobs : none;
  out.set("pipeline", pipeline ? pipelineJSON(*pipeline, read) : JV(nullptr));
  // Jobs that were read appear both here and inside the pipeline object. Here null means they were
  // not read, while an empty array means none were found or, with a blocked pipeline-jobs result,
  // that reading them failed.
  out.set("jobs", jobs ? jobsJSON(*jobs) : JV(nullptr));
  out.set("results", resultsJSON(results));
  if (mergeRequest > 0) out.set("merge_request", JV::number(std::to_string(mergeRequest)));
  if (!mergeRequestRef.empty()) out.set("merge_request_ref", mergeRequestRef);
  return JSONIndent::pretty(out);
}

WorkflowCheckResult result(std::string_view validator, WorkflowCheckResult::Status status, std::string code,
                           std::string message) {
  WorkflowCheckResult out{std::string(validator), status, {}};
  // A message given without a code is dropped, so a passed result needs neither.
  if (!code.empty()) out.findings.push_back({std::move(code), std::nullopt, std::move(message)});
  return out;
}

std::string summaryOf(const gitlab::Failure& failure) {
  return failure.namesHosts ? failure.description() : gitlab::summary(failure.description());
}

}  // namespace quv::workflow::WorkflowMR
