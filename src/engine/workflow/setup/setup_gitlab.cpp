/*
 * Forwards the setup actions' GitLab calls to one shared client, or to the free functions of the
 * labels and protect namespaces, and turns a client failure into the PlatformError the actions
 * expect. Most methods only pass the answer through lifted(). createLabel() works on its own copy
 * of the client, and protect() also reports how far it got before failing.
 */
#include "engine/workflow/setup/setup_gitlab.h"

namespace quv::workflow {
namespace {

// A GitLab failure as a platform error.
template <typename T>
std::expected<T, PlatformError> lifted(std::expected<T, gitlab::Failure> value) {
  if (!value) return std::unexpected(PlatformError(std::move(value.error())));
  // A void result has no value to move out, so the other branch would not compile for it.
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return *std::move(value);
  }
}

}  // namespace

using Labels = WorkflowSetupLabels::Platform;

SetupGitLab::Result<std::string> SetupGitLab::currentUser() const { return lifted(client.currentUser()); }

SetupGitLab::Result<std::vector<WorkflowSetupLabels::Existing>> SetupGitLab::labels() const {
  return lifted(WorkflowSetupLabels::listLabels(client));
}

SetupGitLab::Result<void> SetupGitLab::createLabel(const WorkflowSetupLabels::Label& label, std::stop_token stop) const {
  // Creations may run at the same time and the stop token is a member of the client, so each call
  // sets its token on a copy; the shared client stays unchanged.
  gitlab::GitLabClient copy = client;
  copy.stop = std::move(stop);
  return lifted(WorkflowSetupLabels::createLabel(copy, label));
}

SetupGitLab::Result<std::int64_t> SetupGitLab::note(std::int64_t issue, const std::string& body) const {
  return lifted(client.note(issue, body));
}

SetupGitLab::Result<WorkflowSetupProtect::Settings> SetupGitLab::projectSettings() const {
  return lifted(WorkflowSetupProtect::projectSettings(client));
}

SetupGitLab::Result<std::vector<WorkflowSetupProtect::Protected>> SetupGitLab::protectedBranches() const {
  return lifted(WorkflowSetupProtect::protectedBranches(client));
}

SetupGitLab::Result<bool> SetupGitLab::branchExists(const std::string& name) const {
  return lifted(client.branchExists(name));
}

std::expected<void, SetupGitLab::ProtectFailure> SetupGitLab::protect(std::int64_t id, const std::string& branch) const {
  bool deleted = false;
  auto done = WorkflowSetupProtect::protect(client, id, branch, &deleted);
  // lifted() would drop the flag. With deleted true the old rule is gone although the call failed,
  // so the flag has to travel with the error.
  if (!done) return std::unexpected(ProtectFailure{PlatformError(std::move(done.error())), deleted});
  return {};
}

SetupGitLab::Result<void> SetupGitLab::updateMergeChecks(bool pipelineMustSucceed, bool discussionsMustResolve) const {
  return lifted(WorkflowSetupProtect::updateMergeChecks(client, pipelineMustSucceed, discussionsMustResolve));
}

}  // namespace quv::workflow
