/*
 * Supplies the real GitLab client and the real branch lookup for a project folder. Both read the
 * process environment anew on each call, so a later change to it takes effect without making a new
 * factory.
 */
#include "engine/workflow/tools/workflow_tool_platform.h"

#include "engine/base/text.h"
#include "engine/workflow/gitlab/gitlab_client.h"
#include "engine/workflow/gitlab/gitlab_git.h"
#include "engine/workflow/gitlab/gitlab_signed_in.h"

namespace quv::workflow {

MRPlatformFactory defaultMRPlatform() {
  return [](const std::filesystem::path& folder, std::stop_token stop) -> std::shared_ptr<const gitlab::MRPlatform> {
    const Environment environment = currentEnvironment();
    auto client = std::make_shared<gitlab::GitLabClient>(gitlab::signedInRunner(environment), std::nullopt, std::nullopt,
                                                         folder, environment);
    // Set before the client is returned, because callers receive it as a pointer to const.
    client->stop = std::move(stop);
    return client;
  };
}

std::optional<std::string> gitBranch(const std::filesystem::path& folder) {
  const auto output = gitlab::git({"rev-parse", "--abbrev-ref", "HEAD"}, folder, currentEnvironment());
  if (!output || output->status != 0) return std::nullopt;
  // Git's output is raw bytes, so it is made valid UTF-8 before it is trimmed and returned as
  // text.
  const std::string repaired = text::repairUTF8(output->out);
  const std::string_view name = text::trim(repaired, text::TrimSet::whitespacesAndNewlines);
  // With a detached head git answers the literal "HEAD", which is not a branch name.
  if (name.empty() || name == "HEAD") return std::nullopt;
  return std::string(name);
}

}  // namespace quv::workflow
