/*
 * Implements the Issue platform by passing each call unchanged to the GitLab client and handing
 * back its answer. Every answer goes through one template, which keeps a success as it is and
 * wraps a gitlab::Failure in a PlatformError, so code above this layer handles one error type.
 */
#include "engine/workflow/lifecycle/issue_platform.h"

namespace quv::workflow {
namespace {

// Takes the answer by value so that the payload or the failure can be moved out, not copied; T is
// deduced from the client's return type.
template <typename T>
IssuePlatform::Result<T> forwarded(std::expected<T, gitlab::Failure> answer) {
  if (!answer) return std::unexpected(PlatformError(std::move(answer.error())));
  return std::move(*answer);
}

}  // namespace

IssuePlatform::Result<gitlab::Issue> GitLabIssuePlatform::read(std::int64_t iid) { return forwarded(client.read(iid)); }

IssuePlatform::Result<std::int64_t> GitLabIssuePlatform::latestIID() { return forwarded(client.latestIID()); }

IssuePlatform::Result<gitlab::Issue> GitLabIssuePlatform::create(const std::string& title, const std::string& body,
                                                                 const std::vector<std::string>& labels) {
  return forwarded(client.create(title, body, labels));
}

IssuePlatform::Result<gitlab::Issue> GitLabIssuePlatform::update(std::int64_t iid, const gitlab::Update& update) {
  return forwarded(client.update(iid, update));
}

IssuePlatform::Result<std::string> GitLabIssuePlatform::currentUser() { return forwarded(client.currentUser()); }

IssuePlatform::Result<std::int64_t> GitLabIssuePlatform::note(std::int64_t iid, const std::string& body) {
  return forwarded(client.note(iid, body));
}

IssuePlatform::Result<std::vector<gitlab::Note>> GitLabIssuePlatform::notes(std::int64_t iid) {
  return forwarded(client.notes(iid));
}

IssuePlatform::Result<gitlab::MergeRequest> GitLabIssuePlatform::mergeRequest(std::int64_t iid) {
  return forwarded(client.mergeRequest(iid));
}

}  // namespace quv::workflow
