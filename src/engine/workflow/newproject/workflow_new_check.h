// The step keys of a new-project run, which its step results carry as their validator names, and the message
// of the repository's first commit.
#pragma once

#include <string_view>

namespace quv::workflow::workflow_new_core {

struct Check {
  static constexpr std::string_view folder = "folder";
  static constexpr std::string_view glab = "glab";
  static constexpr std::string_view host = "gitlab-host";
  static constexpr std::string_view user = "gitlab-user";
  static constexpr std::string_view gitID = "git-identity";
  static constexpr std::string_view place = "gitlab-namespace";
  static constexpr std::string_view path = "gitlab-path";
  static constexpr std::string_view confirm = "confirmation";
  static constexpr std::string_view create = "gitlab-create";
  static constexpr std::string_view git = "git-setup";
  static constexpr std::string_view initStep = "init";
  static constexpr std::string_view commit = "git-commit";
  static constexpr std::string_view push = "git-push";
  static constexpr std::string_view protect = "branch-protection";
  static constexpr std::string_view readme = "readme";
  static constexpr std::string_view ci = "ci-files";
  static constexpr std::string_view labels = "labels";
  static constexpr std::string_view variable = "ci-variable";
  static constexpr std::string_view merge = "merge-checks";
  static constexpr std::string_view issue = "first-issue";
};

// The message of the empty first commit on main.
inline constexpr std::string_view firstCommitMessage = "chore: 저장소 시작 (quv workflow new)";

}  // namespace quv::workflow::workflow_new_core
