// SetupGitLab: the labels, protect and doctor actions' platforms over one GitLabClient, each operation the client
// call of the same name. Copies of the client run at once for the label creations, each stopped by its own
// token.
#pragma once

#include "engine/workflow/gitlab/gitlab_client.h"
#include "engine/workflow/setup/setup_doctor.h"
#include "engine/workflow/setup/setup_labels.h"
#include "engine/workflow/setup/setup_protect.h"

namespace quv::workflow {

class SetupGitLab final : public WorkflowSetupLabels::Platform,
                          public WorkflowSetupProtect::Platform,
                          public WorkflowSetupDoctor::Platform {
 public:
  template <typename T>
  using Result = std::expected<T, PlatformError>;

  explicit SetupGitLab(gitlab::GitLabClient gitlabClient) : client(std::move(gitlabClient)) {}

  Result<std::string> currentUser() const override;
  Result<std::vector<WorkflowSetupLabels::Existing>> labels() const override;
  Result<void> createLabel(const WorkflowSetupLabels::Label& label, std::stop_token stop) const override;
  Result<std::int64_t> note(std::int64_t issue, const std::string& body) const override;

  Result<WorkflowSetupProtect::Settings> projectSettings() const override;
  Result<std::vector<WorkflowSetupProtect::Protected>> protectedBranches() const override;
  Result<bool> branchExists(const std::string& name) const override;
  std::expected<void, ProtectFailure> protect(std::int64_t id, const std::string& branch) const override;
  Result<void> updateMergeChecks(bool pipelineMustSucceed, bool discussionsMustResolve) const override;
  Result<WorkflowSetupDoctor::Info> info() const override;
  Result<bool> fileExists(const std::string& path, const std::string& ref) const override;
  Result<std::int64_t> hookCount() const override;

  gitlab::GitLabClient client;
};

}  // namespace quv::workflow
