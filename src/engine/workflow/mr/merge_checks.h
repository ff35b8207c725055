// The four checks before a merge: the merge request is open, the confirmed head SHA is GitLab's, GitLab sees it
// as mergeable, and its head pipeline succeeded on that SHA. Pure; every comparison is exact.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/gitlab/gitlab_mr_records.h"

namespace quv::workflow::WorkflowMR {

// The first 8 characters (code points) of a longer SHA, else the whole text.
std::string shortSHA(std::string_view sha);
// A pipeline status of a run that has not finished: created, waiting_for_resource, preparing, pending,
// running, scheduled.
bool pipelineUnfinished(std::string_view status);

// mr-state, mr-sha, mr-mergeable, pipeline, in that order; each is made whatever the others gave. With
// `automatic`, a pipeline still running on the head SHA does not block.
std::vector<WorkflowCheckResult> mergeChecks(const gitlab::GitLabMRDetail& request, std::string_view wantSHA,
                                             bool automatic);
// The "pipeline" result of a pipeline or of none, held against the head SHA (empty: not compared).
WorkflowCheckResult pipelineResult(const std::optional<gitlab::GitLabPipeline>& pipeline, std::string_view headSHA);
WorkflowCheckResult mergeableResult(const gitlab::GitLabMRDetail& request);
// The status that keeps the merge request from merging, empty when nothing does.
std::string notMergeableStatus(const gitlab::GitLabMRDetail& request);

}  // namespace quv::workflow::WorkflowMR
