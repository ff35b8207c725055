/*
 * Passes the program, environment and output sink of an @-mention's git run to git_run::run.
 */
#include "core/composer/at_file_git.h"

namespace quv::at_files {

std::optional<GitRun> git(const std::vector<std::string>& args, const std::filesystem::path& folder,
                          std::optional<std::string_view> input, const GitSetup& setup,
                          std::chrono::nanoseconds timeout, git_run::OutputSink output) {
  auto ran = git_run::run(args, folder, input,
                          {.program = setup.program, .environment = setup.environment, .output = std::move(output)},
                          timeout);
  // A non-zero exit is still a result, so callers must test its status themselves.
  if (!ran) return std::nullopt;
  return std::move(*ran);
}

}  // namespace quv::at_files
