// An MRPlatform held in memory for the merge-request logic's tests: each operation answers from a field the
// test sets (a value or a GitLab failure), or from a function of its own, and every call is recorded by name
// with its argument, so that tests see which reads and writes were made and in what order.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/workflow/gitlab/mr_platform.h"

namespace quv::workflow::test {

using gitlab::Failure;
using gitlab::GitLabJob;
using gitlab::GitLabMRDetail;
using gitlab::GitLabNewMR;
using gitlab::GitLabPipeline;
using gitlab::MRHeadRef;

template <typename T>
using Answer = std::expected<T, Failure>;

inline Failure failure(std::string summary, gitlab::Code code = gitlab::Code::failed) {
  return Failure{code, std::move(summary), 0};
}

class ScriptedPlatform final : public gitlab::MRPlatform {
 public:
  Answer<std::vector<GitLabMRDetail>> list = std::vector<GitLabMRDetail>{};
  // The answers of mergeRequestDetail in turn; the last one repeats.
  mutable std::deque<Answer<GitLabMRDetail>> details;
  Answer<GitLabMRDetail> created = std::unexpected(failure("not scripted"));
  Answer<GitLabMRDetail> merged = GitLabMRDetail{};
  Answer<std::string> defaultName = std::string("main");
  Answer<bool> developExists = false;
  // latestPipeline by ref; refs not in the map have none.
  std::function<Answer<std::optional<GitLabPipeline>>(const std::string&)> pipelineOf =
      [](const std::string&) { return std::optional<GitLabPipeline>(); };
  Answer<std::optional<MRHeadRef>> headRef = std::optional<MRHeadRef>();
  std::function<Answer<std::vector<GitLabJob>>(std::int64_t)> jobsOf = [](std::int64_t) {
    return std::vector<GitLabJob>{};
  };

  struct Call {
    std::string name;
    std::string argument;
    friend bool operator==(const Call&, const Call&) = default;
  };
  mutable std::vector<Call> calls;
  mutable std::vector<GitLabNewMR> requests;

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const Call& call : calls) out.push_back(call.name);
    return out;
  }

  Answer<std::vector<GitLabMRDetail>> mergeRequests(const std::string& state) const override {
    calls.push_back({"mergeRequests", state});
    return list;
  }
  Answer<GitLabMRDetail> mergeRequestDetail(std::int64_t iid) const override {
    calls.push_back({"mergeRequestDetail", std::to_string(iid)});
    if (details.empty()) return std::unexpected(failure("not scripted"));
    Answer<GitLabMRDetail> answer = details.front();
    if (details.size() > 1) details.pop_front();
    return answer;
  }
  Answer<GitLabMRDetail> createMergeRequest(const GitLabNewMR& request) const override {
    calls.push_back({"createMergeRequest", request.source + " -> " + request.target});
    requests.push_back(request);
    return created;
  }
  Answer<GitLabMRDetail> mergeMergeRequest(std::int64_t iid, const std::string& sha) const override {
    calls.push_back({"mergeMergeRequest", std::to_string(iid) + " " + sha});
    return merged;
  }
  Answer<GitLabMRDetail> autoMergeMergeRequest(std::int64_t iid, const std::string& sha) const override {
    calls.push_back({"autoMergeMergeRequest", std::to_string(iid) + " " + sha});
    return merged;
  }
  Answer<std::string> defaultBranch() const override {
    calls.push_back({"defaultBranch", ""});
    return defaultName;
  }
  Answer<bool> branchExists(const std::string& name) const override {
    calls.push_back({"branchExists", name});
    return developExists;
  }
  Answer<std::optional<GitLabPipeline>> latestPipeline(const std::string& ref) const override {
    calls.push_back({"latestPipeline", ref});
    return pipelineOf(ref);
  }
  Answer<std::optional<MRHeadRef>> mergeRequestHeadRef(const std::string& branch) const override {
    calls.push_back({"mergeRequestHeadRef", branch});
    return headRef;
  }
  Answer<std::vector<GitLabJob>> pipelineJobs(std::int64_t pipeline) const override {
    calls.push_back({"pipelineJobs", std::to_string(pipeline)});
    return jobsOf(pipeline);
  }
};

// An open, mergeable merge request !12 of feature → develop at `sha`, its head pipeline #70 `status` on it.
inline GitLabMRDetail openRequest(const std::string& sha, const std::string& status = "success") {
  GitLabMRDetail mr;
  mr.iid = 12;
  mr.title = "Add login";
  mr.state = "opened";
  mr.sourceBranch = "feature";
  mr.targetBranch = "develop";
  mr.sha = sha;
  mr.mergeStatus = "can_be_merged";
  mr.detailedMergeStatus = "mergeable";
  mr.headPipeline = GitLabPipeline{70, status, "feature", sha};
  return mr;
}

}  // namespace quv::workflow::test
