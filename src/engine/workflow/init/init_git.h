// What workflow init asks of git and GitLab, behind three small interfaces so that planning and the run can
// be driven by stand-ins: facts about the working copy (`Git`), the project and user behind its remote
// (`Platform`), and issues (`Issues`). Each call blocks the calling worker thread until its child process
// ends; a stop ends the child.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "engine/workflow/gitlab/gitlab_client.h"
#include "engine/workflow/gitlab/gitlab_failure.h"

namespace quv::workflow::WorkflowInit {

// A git query that ended with a status its caller does not accept.
struct GitFailure {
  std::string description;
  const std::string& describe() const { return description; }
  friend bool operator==(const GitFailure&, const GitFailure&) = default;
};

// A git call's error: its own refusal, or the runner's (git missing or not startable).
using GitError = std::variant<GitFailure, gitlab::Failure>;
std::string describe(const GitError& error);

template <typename T>
using GitResult = std::expected<T, GitError>;

class Git {
 public:
  virtual ~Git() = default;
  // The working copy's top folder.
  virtual GitResult<std::string> topLevel(const std::filesystem::path& dir, std::stop_token stop) const = 0;
  // The names of the configured remotes.
  virtual GitResult<std::vector<std::string>> remotes(const std::filesystem::path& dir, std::stop_token stop) const = 0;
  // Whether the repository-relative path is tracked.
  virtual GitResult<bool> tracked(const std::filesystem::path& dir, const std::string& path, std::stop_token stop) const = 0;
  // Whether the repository-relative path is ignored.
  virtual GitResult<bool> ignored(const std::filesystem::path& dir, const std::string& path, std::stop_token stop) const = 0;
  // The commit id of HEAD, empty when there is no commit.
  virtual GitResult<std::string> head(const std::filesystem::path& dir, std::stop_token stop) const = 0;
  // The repository-relative paths of tracked files with uncommitted changes.
  virtual GitResult<std::vector<std::string>> changed(const std::filesystem::path& dir, std::stop_token stop) const = 0;
};

// The GitLab project behind the remote and the signed-in user.
class Platform {
 public:
  virtual ~Platform() = default;
  virtual std::expected<gitlab::GitLabClient::Project, gitlab::Failure> readProject(std::stop_token stop) const = 0;
  virtual std::expected<std::string, gitlab::Failure> currentUser(std::stop_token stop) const = 0;
};

// The issue calls of the initialization issue.
class Issues {
 public:
  virtual ~Issues() = default;
  virtual std::expected<gitlab::Issue, gitlab::Failure> create(const std::string& title, const std::string& body,
                                                               const std::vector<std::string>& labels,
                                                               std::stop_token stop) const = 0;
  virtual std::expected<gitlab::Issue, gitlab::Failure> read(std::int64_t iid, std::stop_token stop) const = 0;
  virtual std::expected<std::int64_t, gitlab::Failure> note(std::int64_t iid, const std::string& body,
                                                            std::stop_token stop) const = 0;
};

// A connection `connect` verified.
struct Connection {
  std::string project;  // group and name, as GitLab reports it
  std::int64_t access = 0;
  std::string user;
  friend bool operator==(const Connection&, const Connection&) = default;
};

}  // namespace quv::workflow::WorkflowInit
