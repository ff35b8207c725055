// WorkflowNewPlatform: everything a new-project run asks of GitLab, and its implementation over a GitLab
// client's "glab api". Each call is one request (the group listing pages through three access levels at
// once), made once, never retried; a failure goes to the caller except the "not found" answers that exists
// and hasVariable turn into false. Nothing made is ever undone here.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/gitlab/gitlab_client.h"
#include "engine/workflow/newproject/workflow_new_gitlab.h"
#include "engine/workflow/newproject/workflow_new_place.h"

namespace quv::workflow {

class WorkflowNewPlatform {
 public:
  template <typename T>
  using Result = std::expected<T, gitlab::Failure>;
  using ProjectResult = std::expected<workflow_new_gitlab::CreatedProject, workflow_new_gitlab::ProjectFailure>;
  virtual ~WorkflowNewPlatform() = default;

  virtual Result<workflow_new_core::Me> user() const = 0;
  // Every group where the user holds at least Developer, with what the user may create in it.
  virtual Result<std::vector<workflow_new_core::Group>> groups() const = 0;
  // Whether a group or project (kind "groups" or "projects") has the full path.
  virtual Result<bool> exists(std::string_view kind, const std::string& path) const = 0;
  // A private group; a parent of 0 or less makes a top-level one.
  virtual Result<workflow_new_gitlab::CreatedGroup> newGroup(const std::string& name, const std::string& path,
                                                             std::int64_t parent) const = 0;
  // A private project without README whose default branch is main.
  virtual ProjectResult newProject(const std::string& name, const std::string& path,
                                   std::int64_t namespaceID) const = 0;
  virtual Result<void> protect(std::int64_t id, const std::string& branch) const = 0;
  virtual Result<bool> hasVariable(std::int64_t id, const std::string& key) const = 0;
  virtual Result<void> addVariable(std::int64_t id, const std::string& key, const std::string& value) const = 0;
};

namespace workflow_new_gitlab {

// A path or key for a request path: bytes outside the 66 unreserved characters as "%" and upper-case hex.
std::string encoded(std::string_view text);
// The request bodies: compact JSON with sorted keys.
std::string groupBody(const std::string& name, const std::string& path, std::int64_t parent);
std::string projectBody(const std::string& name, const std::string& path, std::int64_t namespaceID);
std::string variableBody(const std::string& key, const std::string& value);

// One group entry of a listing, as GitLab wrote it.
struct ListedGroup {
  std::int64_t id = 0;
  std::string fullPath;
  std::string projectCreationLevel;   // empty when absent
  std::string subgroupCreationLevel;  // empty when absent

  friend bool operator==(const ListedGroup&, const ListedGroup&) = default;
};

// The listings of Developer, Maintainer and Owner merged: each group once, at its first position, judged at
// the highest level whose listing held it.
std::vector<workflow_new_core::Group> mergeListings(const std::array<std::vector<ListedGroup>, 3>& levels);

}  // namespace workflow_new_gitlab

// The platform over a client made for one host (no project, no folder).
class WorkflowNewGitLabPlatform : public WorkflowNewPlatform {
 public:
  explicit WorkflowNewGitLabPlatform(gitlab::GitLabClient client) : client_(std::move(client)) {}

  Result<workflow_new_core::Me> user() const override;
  Result<std::vector<workflow_new_core::Group>> groups() const override;
  Result<bool> exists(std::string_view kind, const std::string& path) const override;
  Result<workflow_new_gitlab::CreatedGroup> newGroup(const std::string& name, const std::string& path,
                                                     std::int64_t parent) const override;
  ProjectResult newProject(const std::string& name, const std::string& path,
                           std::int64_t namespaceID) const override;
  Result<void> protect(std::int64_t id, const std::string& branch) const override;
  Result<bool> hasVariable(std::int64_t id, const std::string& key) const override;
  Result<void> addVariable(std::int64_t id, const std::string& key, const std::string& value) const override;

 private:
  gitlab::GitLabClient client_;
};

}  // namespace quv::workflow
