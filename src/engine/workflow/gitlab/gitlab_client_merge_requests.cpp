// The merge-request operations of GitLabClient.
#include "engine/workflow/gitlab/gitlab_client.h"
#include "engine/workflow/gitlab/gitlab_client_calls.h"
#include "engine/workflow/json/json_indent.h"

namespace quv::workflow::gitlab {

using calls::badOutput;

std::expected<std::vector<GitLabMRDetail>, Failure> GitLabClient::mergeRequests(const std::string& state) const {
  // An empty state means open merge requests. Other values are encoded, so an "&" in one stays
  // part of the value and adds no further query member.
  const std::string asked = state.empty() ? std::string("opened") : queryEncoded(state);
  // One page is read: the result holds at most the 20 most recently updated merge requests.
  return api<std::vector<GitLabMRDetail>>(
      {prefix() + "/merge_requests?state=" + asked + "&per_page=20&order_by=updated_at&sort=desc"});
}

std::expected<GitLabMRDetail, Failure> GitLabClient::mergeRequestDetail(std::int64_t iid) const {
  auto detail = api<GitLabMRDetail>({prefix() + "/merge_requests/" + std::to_string(iid)});
  if (detail && detail->iid != iid) return std::unexpected(badOutput(texts::mergeRequestMismatch(iid, detail->iid)));
  return detail;
}

std::expected<GitLabMRDetail, Failure> GitLabClient::createMergeRequest(const GitLabNewMR& request) const {
  // Written out by hand because remove_source_branch must be a bare false, and json() would turn
  // the value into a quoted text.
  std::string body = R"({"description":)";
  JSONIndent::appendString(body, request.description);
  body += R"(,"remove_source_branch":false,"source_branch":)";
  JSONIndent::appendString(body, request.source);
  body += R"(,"target_branch":)";
  JSONIndent::appendString(body, request.target);
  body += R"(,"title":)";
  JSONIndent::appendString(body, request.title);
  body += "}";
  auto made = api<GitLabMRDetail>(calls::sending("POST", prefix() + "/merge_requests"), body);
  // GitLab numbers merge requests from 1, so a smaller number means the answer names no merge
  // request that later calls could ask for.
  if (made && made->iid < 1) return std::unexpected(badOutput(std::string(texts::mergeRequestWithoutIID)));
  return made;
}

std::expected<GitLabMRDetail, Failure> GitLabClient::mergeMergeRequest(std::int64_t iid, const std::string& sha) const {
  // GitLab merges only while the source branch still ends at this sha, so commits pushed after the
  // caller looked make the merge fail instead of going in unseen.
  return put(iid, R"({"merge_when_pipeline_succeeds":false,"sha":)" + JSONIndent::encodeString(sha) +
                      R"(,"should_remove_source_branch":false})");
}

std::expected<GitLabMRDetail, Failure> GitLabClient::autoMergeMergeRequest(std::int64_t iid,
                                                                           const std::string& sha) const {
  // The wish to wait for the pipeline is sent under both of GitLab's names for it, so a server
  // that knows just one of them still understands it.
  return put(iid, R"({"auto_merge":true,"merge_when_pipeline_succeeds":true,"sha":)" + JSONIndent::encodeString(sha) +
                      R"(,"should_remove_source_branch":false})");
}

std::expected<GitLabMRDetail, Failure> GitLabClient::put(std::int64_t iid, const std::string& body) const {
  auto merged =
      api<GitLabMRDetail>(calls::sending("PUT", prefix() + "/merge_requests/" + std::to_string(iid) + "/merge"), body);
  // This check comes after GitLab has handled the request, so badOutput here does not mean that
  // nothing was merged.
  if (merged && merged->iid != iid) return std::unexpected(badOutput(std::string(texts::mergeOfOther)));
  return merged;
}

}  // namespace quv::workflow::gitlab
