// The git runs of @-mentions: the file list of a folder and the ignore test of mentioned paths, each a
// bounded git_run::run.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/status/git_run.h"
#include "engine/proc/process_spawn.h"

namespace quv::at_files {

// How the git runs of a listing or a mention batch are made. The defaults: git as git_tool::path finds it,
// this process's environment, and the bounds below.
struct GitSetup {
  std::optional<std::string> program;      // nothing: git_tool::path()
  std::optional<Environment> environment;  // nothing: this process's environment
  std::chrono::nanoseconds listTimeout = std::chrono::seconds(20);   // the file list, in the background
  std::chrono::nanoseconds ignoreTimeout = std::chrono::seconds(5);  // the ignore test, while the user waits
};

using GitRun = git_run::Result;

// Runs git with "-C", the folder, then `args`. Nothing when there is no git, it cannot be started, it did
// not exit on its own, or it took longer than `timeout` (its group is then killed). With `output`, the output
// goes there as it is read instead of into the result.
std::optional<GitRun> git(const std::vector<std::string>& args, const std::filesystem::path& folder,
                          std::optional<std::string_view> input, const GitSetup& setup,
                          std::chrono::nanoseconds timeout, git_run::OutputSink output = {});

}  // namespace quv::at_files
