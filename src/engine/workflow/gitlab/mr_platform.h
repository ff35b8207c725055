// MRPlatform: what the merge-request and pipeline tools need of GitLab, ten operations; GitLabClient is the
// implementation. Every failure is a GitLab Failure.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "engine/workflow/gitlab/gitlab_failure.h"
#include "engine/workflow/gitlab/gitlab_mr_records.h"

namespace quv::workflow::gitlab {

class MRPlatform {
 public:
  virtual ~MRPlatform() = default;

  // The first page of the project's merge requests in `state` (empty: "opened"), most recently updated first.
  virtual std::expected<std::vector<GitLabMRDetail>, Failure> mergeRequests(const std::string& state) const = 0;
  virtual std::expected<GitLabMRDetail, Failure> mergeRequestDetail(std::int64_t iid) const = 0;
  virtual std::expected<GitLabMRDetail, Failure> createMergeRequest(const GitLabNewMR& request) const = 0;
  // Merges now, if the source branch's head is still `sha`.
  virtual std::expected<GitLabMRDetail, Failure> mergeMergeRequest(std::int64_t iid, const std::string& sha) const = 0;
  // Merges once the pipeline succeeds, if the source branch's head is still `sha`.
  virtual std::expected<GitLabMRDetail, Failure> autoMergeMergeRequest(std::int64_t iid,
                                                                       const std::string& sha) const = 0;
  virtual std::expected<std::string, Failure> defaultBranch() const = 0;
  virtual std::expected<bool, Failure> branchExists(const std::string& name) const = 0;
  // The newest pipeline of the ref, nothing when it has none.
  virtual std::expected<std::optional<GitLabPipeline>, Failure> latestPipeline(const std::string& ref) const = 0;
  // The open merge request of the branch and the ref of its head, nothing when there is none.
  virtual std::expected<std::optional<MRHeadRef>, Failure> mergeRequestHeadRef(const std::string& branch) const = 0;
  // The pipeline's jobs, at most the first 100.
  virtual std::expected<std::vector<GitLabJob>, Failure> pipelineJobs(std::int64_t pipeline) const = 0;

 protected:
  MRPlatform() = default;
  MRPlatform(const MRPlatform&) = default;
  MRPlatform& operator=(const MRPlatform&) = default;
};

}  // namespace quv::workflow::gitlab
