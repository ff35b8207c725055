// What GitLab gives back when a new project's group or project is made, and the access levels the group
// listing asks for.
#pragma once

#include <cstdint>
#include <string>

#include "engine/workflow/gitlab/gitlab_failure.h"

namespace quv::workflow::workflow_new_gitlab {

inline constexpr std::int64_t developer = 30;
inline constexpr std::int64_t maintainer = 40;
inline constexpr std::int64_t owner = 50;

struct CreatedGroup {
  std::int64_t id = 0;
  std::string fullPath;

  friend bool operator==(const CreatedGroup&, const CreatedGroup&) = default;
};

struct CreatedProject {
  std::int64_t id = 0;
  std::string path;     // with its namespace
  std::string httpURL;  // empty when GitLab gave none
  std::string sshURL;   // empty when GitLab gave none

  friend bool operator==(const CreatedProject&, const CreatedProject&) = default;
};

// A project request that failed. When glab exited 0 but the answer failed a check, GitLab may have made the
// project all the same: `id` and `path` are what the answer said of it (0 and empty when it said nothing).
struct ProjectFailure : gitlab::Failure {
  std::int64_t id = 0;
  std::string path;
};

}  // namespace quv::workflow::workflow_new_gitlab
