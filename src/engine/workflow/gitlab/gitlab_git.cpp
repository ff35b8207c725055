/*
 * Finds a git executable and runs it through spawn in an environment prepared for git. The
 * caller's PATH and the login shell's give one folder list, which serves twice: to look up the
 * program and to become the child's PATH.
 */
#include "engine/workflow/gitlab/gitlab_git.h"

#include "engine/workflow/gitlab/gitlab_discovery.h"
#include "engine/workflow/gitlab/gitlab_login_path.h"
#include "engine/workflow/gitlab/gitlab_spawn.h"
#include "engine/workflow/gitlab/gitlab_texts.h"

namespace quv::workflow::gitlab {

std::optional<std::filesystem::path> gitProgram(const std::vector<std::string>& dirs) {
  std::vector<std::string> folders = dirs;
  // Appended last, so a git in the caller's folders wins.
  folders.push_back("/usr/bin");
  return find("git", folders);
}

std::expected<Output, Failure> git(const std::vector<std::string>& args,
                                   const std::optional<std::filesystem::path>& directory, Environment environment,
                                   std::stop_token stop, const RunOptions& options) {
  std::optional<std::string_view> processPath;
  // processPath only views the string inside environment, so it must be used before environment is
  // moved below.
  if (auto path = environment.find("PATH"); path != environment.end()) processPath = path->second;
  const std::vector<std::string> dirs = searchDirs(processPath, loginShellPath());
  const auto program = gitProgram(dirs);
  if (!program) return std::unexpected(Failure{Code::failed, std::string(texts::gitNotFound), 0});
  return spawn(*program, args, std::nullopt, directory, gitEnvironment(std::move(environment), dirs),
               std::move(stop), options);
}

}  // namespace quv::workflow::gitlab
