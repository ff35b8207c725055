// git as the workflow tools run it: the program from PATH (else /usr/bin/git), an environment made safe and
// non-interactive for git, no input, and its output, error output and exit status; a stop ends its process
// group.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/proc/process_spawn.h"
#include "engine/workflow/gitlab/gitlab_environment.h"

namespace quv::workflow::gitlab {

struct GitOutput {
  std::string out;  // standard output, as bytes
  std::string err;  // standard error, as bytes
  std::int32_t status = 0;
  friend bool operator==(const GitOutput&, const GitOutput&) = default;
};

struct GitError {
  enum class Kind { notFound, notStarted, cancelled };
  Kind kind = Kind::notStarted;
  std::string message;
  std::string describe() const { return message; }
  friend bool operator==(const GitError&, const GitError&) = default;
};

// The git program: the first executable "git" in the absolute folders of the environment's PATH, else
// /usr/bin/git when it is one.
std::optional<std::filesystem::path> gitProgram(const Environment& environment);

// Runs git with `args` in `directory` (none: this process's folder) and waits for it to end. A stop request
// ends git's process group and gives `cancelled`.
std::expected<GitOutput, GitError> git(const std::vector<std::string>& args,
                                       const std::optional<std::filesystem::path>& directory, Environment environment,
                                       std::stop_token stop = {});

}  // namespace quv::workflow::gitlab
