/*
 * Turns merge-request, pipeline, job and check-result records into JV values for the reports and
 * the status text. The builders nest: mrJSON hands the head pipeline to pipelineJSON, which hands
 * jobs to jobsJSON and jobJSON, where each duration goes through dur. No state is kept between
 * calls.
 */
#include "engine/workflow/mr/mr_json.h"

#include <charconv>
#include <cmath>
#include <string>

#include "engine/workflow/gitlab/gitlab_mask.h"

namespace quv::workflow::WorkflowMR {

JV resultsJSON(const std::vector<WorkflowCheckResult>& results) { return WorkflowCheckResult::json(results); }

JV jobJSON(const gitlab::GitLabJob& job) {
  JObject out;
  out.set("name", job.name);
  out.set("stage", job.stage);
  out.set("status", job.status);
  out.set("duration", dur(job.duration));
  out.set("allow_failure", job.allowFailure);
  if (!job.failureReason.empty()) out.set("failure_reason", job.failureReason);
  return out;
}

JV jobsJSON(const std::vector<gitlab::GitLabJob>& jobs) {
  JArray items;
  items.reserve(jobs.size());
  for (const gitlab::GitLabJob& job : jobs) items.push_back(jobJSON(job));
  return items;
}

JV dur(double seconds) {
  // All three tests must hold before the cast, because converting NaN, an infinity or a value
  // beyond long long is undefined. 1e15 itself takes the path below, and -0.0 becomes "0".
  if (std::isfinite(seconds) && std::trunc(seconds) == seconds && std::fabs(seconds) < 1e15) {
    return JV::number(std::to_string(static_cast<long long>(seconds)));
  }
  // The shortest text of a double fits easily in 64 bytes. to_chars writes no terminating null, so
  // the string is cut at written.ptr; 42.5 gives "42.5".
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, seconds);
  return JV::number(std::string(text, written.ptr));
}

JV pipelineJSON(const gitlab::GitLabPipeline& pipeline, const std::vector<gitlab::GitLabJob>& jobs) {
  JObject out;
  out.set("id", JV::number(std::to_string(pipeline.id)));
  out.set("status", pipeline.status);
  out.set("ref", pipeline.ref);
  out.set("sha", pipeline.sha);
  if (!jobs.empty()) out.set("jobs", jobsJSON(jobs));
  return out;
}

JV mrJSON(const gitlab::GitLabMRDetail& request) {
  JObject out;
  out.set("iid", JV::number(std::to_string(request.iid)));
  out.set("title", gitlab::maskSecrets(request.title));
  out.set("state", request.state);
  out.set("source_branch", request.sourceBranch);
  out.set("target_branch", request.targetBranch);
  out.set("sha", request.sha);
  out.set("draft", request.draft);
  out.set("has_conflicts", request.hasConflicts);
  if (!request.mergeStatus.empty()) out.set("merge_status", request.mergeStatus);
  if (!request.detailedMergeStatus.empty()) out.set("detailed_merge_status", request.detailedMergeStatus);
  if (request.mergedAt && !request.mergedAt->empty()) out.set("merged_at", *request.mergedAt);
  // The empty job list makes pipelineJSON leave out "jobs", so a head pipeline shows only id,
  // status, ref and sha.
  if (request.headPipeline) out.set("pipeline", pipelineJSON(*request.headPipeline, {}));
  if (request.mergeWhenPipelineSucceeds) out.set("auto_merge", true);
  return out;
}

}  // namespace quv::workflow::WorkflowMR
