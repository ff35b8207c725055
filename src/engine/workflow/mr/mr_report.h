// The shared vocabulary of the merge-request logic: the check names, the report of a merge-request operation,
// the report of a pipeline status call and the failure of the read operations.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/gitlab/gitlab_failure.h"
#include "engine/workflow/gitlab/gitlab_mr_records.h"

namespace quv::workflow {

// The failure of a read operation (status, pipeline status); its description is shown as it is.
struct MRFailure {
  std::string description;
  friend bool operator==(const MRFailure&, const MRFailure&) = default;
};

namespace WorkflowMR {

inline constexpr std::string_view stateCheck = "mr-state";
inline constexpr std::string_view shaCheck = "mr-sha";
inline constexpr std::string_view mergeableCheck = "mr-mergeable";
inline constexpr std::string_view pipelineCheck = "pipeline";
inline constexpr std::string_view writeCheck = "mr-write";

// The branch that feature branches target.
inline constexpr std::string_view integrationBranch = "develop";

// The current branch of a folder, nothing when it cannot be told (a detached head, no repository).
using BranchLookup = std::function<std::optional<std::string>(const std::filesystem::path&)>;

// The outcome of a create, a merge or the plan of either.
struct Report {
  std::string mode;  // "merge" or "create"
  std::int64_t iid = 0;
  std::vector<WorkflowCheckResult> results;  // in the order the checks were made
  bool wrote = false;                        // GitLab accepted a write
  std::optional<gitlab::GitLabMRDetail> mergeRequest;  // as last read from GitLab
  bool autoMerged = false;  // merging on pipeline success was set and confirmed
  std::string target;       // the target branch a create chose
  std::string targetReason;
  std::string preview;  // shown before a write

  // The overall status of the results; not run when there are none.
  WorkflowCheckResult::Status status() const { return WorkflowCheckResult::overall(results); }
};

// The outcome of a pipeline status call.
struct PipelineReport {
  std::string ref;  // the ref asked about
  WorkflowCheckResult::Status status = WorkflowCheckResult::Status::notRun;
  bool waited = false;
  bool timedOut = false;
  std::optional<gitlab::GitLabPipeline> pipeline;
  std::optional<std::vector<gitlab::GitLabJob>> jobs;  // none: not read
  std::vector<WorkflowCheckResult> results;
  std::int64_t mergeRequest = 0;  // the merge request whose head pipeline was used
  std::string mergeRequestRef;

  // The report as pretty-printed JSON.
  std::string json() const;
};

// A check result with at most one finding (no path); no finding for an empty code.
WorkflowCheckResult result(std::string_view validator, WorkflowCheckResult::Status status, std::string code = {},
                           std::string message = {});

// The summary of a GitLab failure as the messages here show it: the masked one line of its description.
std::string summaryOf(const gitlab::Failure& failure);

}  // namespace WorkflowMR
}  // namespace quv::workflow
