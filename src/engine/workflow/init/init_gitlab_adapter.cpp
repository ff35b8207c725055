/*
 * Hands each platform and Issue call to a throwaway copy of the held GitLab client, with the stop
 * token of that one call set on the copy. Results and failures come back as the client returned
 * them.
 */
#include "engine/workflow/init/init_gitlab_adapter.h"

namespace quv::workflow::WorkflowInit {
namespace {

// The methods are const and take a token per call, so the token goes on a copy and client_ stays
// as it was built; calls with different tokens then never overwrite each other's stop.
gitlab::GitLabClient stopping(const gitlab::GitLabClient& client, std::stop_token stop) {
  gitlab::GitLabClient copy = client;
  copy.stop = std::move(stop);
  return copy;
}

}  // namespace

std::expected<gitlab::GitLabClient::Project, gitlab::Failure> ClientPlatform::readProject(std::stop_token stop) const {
  return stopping(client_, std::move(stop)).readProject();
}

std::expected<std::string, gitlab::Failure> ClientPlatform::currentUser(std::stop_token stop) const {
  return stopping(client_, std::move(stop)).currentUser();
}

std::expected<gitlab::Issue, gitlab::Failure> ClientIssues::create(const std::string& title, const std::string& body,
                                                                   const std::vector<std::string>& labels,
                                                                   std::stop_token stop) const {
  return stopping(client_, std::move(stop)).create(title, body, labels);
}

std::expected<gitlab::Issue, gitlab::Failure> ClientIssues::read(std::int64_t iid, std::stop_token stop) const {
  return stopping(client_, std::move(stop)).read(iid);
}

std::expected<std::int64_t, gitlab::Failure> ClientIssues::note(std::int64_t iid, const std::string& body,
                                                                std::stop_token stop) const {
  return stopping(client_, std::move(stop)).note(iid, body);
}

}  // namespace quv::workflow::WorkflowInit
