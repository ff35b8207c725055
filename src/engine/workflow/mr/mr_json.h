// The JSON of merge requests, pipelines, jobs and check results as the merge-request and pipeline tools give
// it to the agent: keys in a fixed order, empty optional members left out. Pure.
#pragma once

#include <vector>

#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/gitlab/gitlab_mr_records.h"
#include "engine/workflow/json/jv.h"

namespace quv::workflow::WorkflowMR {

// One object per result, in order.
JV resultsJSON(const std::vector<WorkflowCheckResult>& results);
// name, stage, status, duration, allow_failure, and failure_reason when there is one; the id is left out.
JV jobJSON(const gitlab::GitLabJob& job);
// One job object per job, in order.
JV jobsJSON(const std::vector<gitlab::GitLabJob>& jobs);
// Seconds: a whole value below 10^15 in magnitude as its integer text (42.0 is 42), any other as the shortest
// text that reads back as the same double.
JV dur(double seconds);
// id, status, ref, sha, and the jobs when there are any.
JV pipelineJSON(const gitlab::GitLabPipeline& pipeline, const std::vector<gitlab::GitLabJob>& jobs);
// The merge request without its description, its title masked.
JV mrJSON(const gitlab::GitLabMRDetail& request);

}  // namespace quv::workflow::WorkflowMR
