// The six preconditions of workflow init, checked in a fixed order: a git repository opened at its top
// folder, a remote, glab on the search path, a readable GitLab project, Developer access and a valid user.
#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/init/init_git.h"

namespace quv::workflow::WorkflowInit {

inline constexpr std::string_view checkRepository = "git-repository";
inline constexpr std::string_view checkRemote = "git-remote";
inline constexpr std::string_view checkGlab = "glab";
inline constexpr std::string_view checkProject = "gitlab-project";
inline constexpr std::string_view checkAccess = "gitlab-access";
inline constexpr std::string_view checkUser = "gitlab-user";

// What the workflow family says when no glab program is found.
inline constexpr std::string_view glabMissing = "glab을 찾을 수 없다(PATH) — 다음: glab을 설치한 뒤 glab auth login";

struct Connected {
  Connection conn;  // what was learnt so far; a connection only when `ok`
  std::vector<WorkflowCheckResult> results;
  bool ok = false;
};

// Each check one result, stopping at the first that is blocked.
Connected connect(const std::filesystem::path& dir, const Git& git, const Platform& platform,
                  const std::function<bool()>& glabFound, std::stop_token stop = {});

// The blocked result of a failed GitLab call.
WorkflowCheckResult platformStop(std::string_view check, const gitlab::Failure& error);

// Whether both paths name one folder, links resolved.
bool sameDir(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace quv::workflow::WorkflowInit
