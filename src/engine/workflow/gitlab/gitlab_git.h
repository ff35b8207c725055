// git as the workflow tools and the workgroups run it: found in the search folders (else /usr/bin), with an
// environment made safe and non-interactive for git, the null device as input, and its output, error output
// and status; a stop ends its process group.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/proc/process_spawn.h"
#include "engine/workflow/gitlab/gitlab_environment.h"
#include "engine/workflow/gitlab/gitlab_output.h"

namespace quv::workflow::gitlab {

// The git program: the first executable "git" in `dirs` (absolute folders only), else /usr/bin/git when it
// is one.
std::optional<std::filesystem::path> gitProgram(const std::vector<std::string>& dirs);

// Runs git with `args` in `directory` (none: this process's folder) and waits for it to end. `environment`
// is the caller's base (callers pass the process environment); the search folders are its PATH's, the login
// shell's and the user tool folders, and they become git's PATH. No git gives `failed` "git을 찾을 수
// 없다", a git that cannot start `failed` "실행하지 못했다". A stop ends git's group; the Output then holds
// what git printed and the signal's number as its status.
std::expected<Output, Failure> git(const std::vector<std::string>& args,
                                   const std::optional<std::filesystem::path>& directory, Environment environment,
                                   std::stop_token stop = {}, const RunOptions& options = {});

}  // namespace quv::workflow::gitlab
