// The branch, pipeline and job operations of GitLabClient.
#include "engine/base/text.h"
#include "engine/workflow/gitlab/gitlab_client.h"
#include "engine/workflow/gitlab/gitlab_client_calls.h"
#include "engine/workflow/gitlab/gitlab_record_reading.h"

namespace quv::workflow::gitlab {
namespace {

// One optional text member of an answer: "default_branch" of the project, "name" of a branch.
template <const char* key>
struct OneText {
  // Nothing when the answer lacks the member; the record still decodes, and each caller decides
  // what a missing text means.
  std::optional<std::string> value;
  static std::optional<OneText> decode(const JV& answer) {
    return reading::record<OneText>(answer, [](JVFields& fields) { return OneText{fields.optionalString(key)}; });
  }
};
// Named arrays, because a template argument of pointer type must refer to an object with static
// storage, and a string literal is not allowed there.
constexpr char defaultBranchKey[] = "default_branch";
constexpr char nameKey[] = "name";

}  // namespace

std::expected<std::string, Failure> GitLabClient::defaultBranch() const {
  auto project = api<OneText<defaultBranchKey>>({prefix()});
  if (!project) return std::unexpected(std::move(project.error()));
  // value_or gives a new text, whose life the const reference extends to the end of the function.
  const std::string& branch = project->value.value_or(std::string());
  // Trimming serves the test only: a name made of spaces is refused like a missing one, any other
  // is returned untrimmed.
  if (text::trim(branch, text::TrimSet::spaceSeparators).empty()) {
    return std::unexpected(calls::badOutput(std::string(texts::projectWithoutDefaultBranch)));
  }
  return branch;
}

std::expected<bool, Failure> GitLabClient::branchExists(const std::string& name) const {
  auto branch = api<OneText<nameKey>>({prefix() + "/repository/branches/" + queryEncoded(name)});
  // A successful answer without a name, or with an empty one, counts as no branch rather than as a
  // failure.
  if (branch) return branch->value.has_value() && !branch->value->empty();
  // Only notFound leads to the second request; a login, rights or network failure says nothing
  // about the branch and is passed on.
  if (branch.error().code != Code::notFound) return std::unexpected(std::move(branch.error()));
  // GitLab answers 404 also for a project the user cannot see: only a project that reads makes it the
  // branch that is missing.
  auto project = api<JV>({prefix()});
  // When the project cannot be read either, the caller gets that failure, not false.
  if (!project) return std::unexpected(std::move(project.error()));
  return false;
}

std::expected<std::optional<GitLabPipeline>, Failure> GitLabClient::latestPipeline(const std::string& ref) const {
  // Pipeline ids grow, so the highest id is the newest pipeline of the ref.
  auto newest = api<std::vector<GitLabPipeline>>(
      {prefix() + "/pipelines?ref=" + queryEncoded(ref) + "&per_page=1&order_by=id&sort=desc"});
  if (!newest) return std::unexpected(std::move(newest.error()));
  // An empty list is a success holding nothing, which keeps "no pipeline yet" apart from a failed
  // run.
  if (newest->empty()) return std::optional<GitLabPipeline>();
  return std::optional<GitLabPipeline>(std::move(newest->front()));
}

std::expected<std::optional<MRHeadRef>, Failure> GitLabClient::mergeRequestHeadRef(const std::string& branch) const {
  auto open = api<std::vector<GitLabMRDetail>>(
      {prefix() + "/merge_requests?state=opened&source_branch=" + queryEncoded(branch) + "&per_page=1"});
  if (!open) return std::unexpected(std::move(open.error()));
  // A number below 1 is treated like an empty list, since no ref can be built from it.
  if (open->empty() || open->front().iid < 1) return std::optional<MRHeadRef>();
  const std::int64_t iid = open->front().iid;
  // Merge request 7 gives "refs/merge-requests/7/head", the ref under which GitLab keeps its head
  // commit in the target project.
  return std::optional<MRHeadRef>(MRHeadRef{iid, "refs/merge-requests/" + std::to_string(iid) + "/head"});
}

std::expected<std::vector<GitLabJob>, Failure> GitLabClient::pipelineJobs(std::int64_t pipeline) const {
  // A single page is read, so the result holds at most 100 jobs.
  return api<std::vector<GitLabJob>>({prefix() + "/pipelines/" + std::to_string(pipeline) + "/jobs?per_page=100"});
}

}  // namespace quv::workflow::gitlab
