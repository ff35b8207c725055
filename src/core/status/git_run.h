// One bounded git run for the app's own git questions: git in a process group of its own with the safe
// git environment, its input from a private unlinked file, its output through a pipe (kept, or handed on as it
// is read), killed with its group when it takes longer than its bound.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/proc/process_spawn.h"

namespace quv::git_run {

struct Result {
  std::int32_t status = 0;
  std::string output;  // standard output as read (standard error goes to the null device)
  friend bool operator==(const Result&, const Result&) = default;
};

enum class Failure {
  noGit,      // no git program was found
  notRun,     // it could not be started, or it did not exit on its own
  timedOut,   // it took longer than its bound; its group was killed
};

// Standard output as it is read, piece by piece; a piece may end inside a line or a name.
using OutputSink = std::function<void(std::string_view piece)>;

struct Setup {
  std::optional<std::string> program;      // nothing: git_tool::path()
  std::optional<Environment> environment;  // nothing: this process's environment (made git-safe in any case)
  OutputSink output;                       // set: the output goes here as read, and Result::output stays empty
};

// Runs git with "-C", the folder, then `args`.
std::expected<Result, Failure> run(const std::vector<std::string>& args, const std::filesystem::path& folder,
                                   std::optional<std::string_view> input, const Setup& setup,
                                   std::chrono::nanoseconds timeout);

}  // namespace quv::git_run
