/*
 * Turns a project folder into what the setup actions run with. The overload without a pack looks
 * up the shared one on each call and hands the folder to the other overload, which fills a fresh
 * environment around a single GitLab client.
 */
#include "engine/proc/process_spawn.h"
#include "engine/workflow/gitlab/gitlab_client.h"
#include "engine/workflow/gitlab/gitlab_signed_in.h"
#include "engine/workflow/init/init_exec_git.h"
#include "engine/workflow/init/init_gitlab_adapter.h"
#include "engine/workflow/setup/setup_gitlab.h"
#include "engine/workflow/setup/setup_tool.h"

namespace quv::workflow {

SetupEnvFactory defaultSetupEnv() {
  return [](const std::filesystem::path& folder) -> std::optional<SetupEnv> {
    const WorkflowPackContent* pack = WorkflowPackContent::shared();
    if (!pack) return std::nullopt;
    return defaultSetupEnv(*pack)(folder);
  };
}

SetupEnvFactory defaultSetupEnv(const WorkflowPackContent& content) {
  // Captures the pack's address, not a copy, and the same pointer goes into each environment, so
  // an environment still in use needs the pack alive too.
  return [pack = &content](const std::filesystem::path& folder) -> std::optional<SetupEnv> {
    const Environment environment = currentEnvironment();
    const gitlab::GitLabClient client(gitlab::signedInRunner(environment), std::nullopt, std::nullopt, folder,
                                      environment);
    SetupEnv env;
    env.init.dir = folder;
    env.init.git = std::make_shared<WorkflowInit::ExecGit>();
    env.init.platform = std::make_shared<WorkflowInit::ClientPlatform>(client);
    env.init.issues = std::make_shared<WorkflowInit::ClientIssues>(client);
    env.init.pack = pack;
    env.init.glabFound = &WorkflowInit::glabInstalled;
    // One object fills all three platform slots by shared ownership and lives until the last of
    // them lets go.
    auto setup = std::make_shared<SetupGitLab>(client);
    env.labels = setup;
    env.protect = setup;
    env.doctor = setup;
    return env;
  };
}

}  // namespace quv::workflow
