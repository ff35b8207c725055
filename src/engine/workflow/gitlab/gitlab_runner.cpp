/*
 * Builds the runners that start glab. Each call to glabRunner's closure gathers the search
 * folders, finds the program, moves the host option where needed and spawns the child; execRunner
 * wraps that closure in the placeholder retry. The closures own copies of the environment and the
 * login-path function, so they can outlive the caller's.
 */
#include "engine/workflow/gitlab/gitlab_runner.h"

#include "engine/workflow/gitlab/gitlab_discovery.h"
#include "engine/workflow/gitlab/gitlab_environment.h"
#include "engine/workflow/gitlab/gitlab_login_path.h"
#include "engine/workflow/gitlab/gitlab_placeholder.h"
#include "engine/workflow/gitlab/gitlab_remote.h"
#include "engine/workflow/gitlab/gitlab_spawn.h"
#include "engine/workflow/gitlab/gitlab_texts.h"

namespace quv::workflow::gitlab {

Runner glabRunner(Environment environment, LoginPath loginPath, RunOptions options) {
  return [environment = std::move(environment), loginPath = std::move(loginPath), options](
             const std::vector<std::string>& args, const std::optional<std::string>& input,
             const std::optional<std::filesystem::path>& directory,
             std::stop_token stop) -> std::expected<Output, Failure> {
    // A view into the closure's own environment, which stays unchanged while the call runs.
    std::optional<std::string_view> processPath;
    if (auto path = environment.find("PATH"); path != environment.end()) processPath = path->second;
    // An empty loginPath function is allowed and adds the empty text.
    const std::vector<std::string> dirs = searchDirs(processPath, loginPath ? loginPath() : std::string());
    const auto program = find("glab", dirs);
    if (!program) return std::unexpected(Failure{Code::notInstalled, std::string(texts::glabNotFound), 0});
    HostPortArgs moved = hostPortArgs(args);
    // The same folders that found glab also go into the child's environment, together with
    // GITLAB_HOST if it was moved.
    return spawn(*program, moved.args, input, directory, glabEnvironment(environment, dirs, moved.extra),
                 std::move(stop), options);
  };
}

Runner execRunner(Environment environment) {
  return execRunner(std::move(environment), [] { return loginShellPath(); });
}

Runner execRunner(Environment environment, LoginPath loginPath, RunOptions options) {
  return placeholderFallback(glabRunner(std::move(environment), std::move(loginPath), options),
                             [](const std::optional<std::filesystem::path>& directory, std::stop_token stop) {
                               // The lookup runs git with this process's environment, not with the
                               // one given to execRunner.
                               return remotePath(directory, std::move(stop));
                             });
}

}  // namespace quv::workflow::gitlab
