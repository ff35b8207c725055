// The GitLab client behind init's Platform and Issues: each call forwards to the client method of the same
// name on a copy of the client that carries the call's stop.
#pragma once

#include "engine/workflow/gitlab/gitlab_client.h"
#include "engine/workflow/init/init_git.h"

namespace quv::workflow::WorkflowInit {

class ClientPlatform final : public Platform {
 public:
  explicit ClientPlatform(gitlab::GitLabClient client) : client_(std::move(client)) {}
  std::expected<gitlab::GitLabClient::Project, gitlab::Failure> readProject(std::stop_token stop) const override;
  std::expected<std::string, gitlab::Failure> currentUser(std::stop_token stop) const override;

 private:
  gitlab::GitLabClient client_;
};

class ClientIssues final : public Issues {
 public:
  explicit ClientIssues(gitlab::GitLabClient client) : client_(std::move(client)) {}
  std::expected<gitlab::Issue, gitlab::Failure> create(const std::string& title, const std::string& body,
                                                       const std::vector<std::string>& labels,
                                                       std::stop_token stop) const override;
  std::expected<gitlab::Issue, gitlab::Failure> read(std::int64_t iid, std::stop_token stop) const override;
  std::expected<std::int64_t, gitlab::Failure> note(std::int64_t iid, const std::string& body,
                                                    std::stop_token stop) const override;

 private:
  gitlab::GitLabClient client_;
};

}  // namespace quv::workflow::WorkflowInit
