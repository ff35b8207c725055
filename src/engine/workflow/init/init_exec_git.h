// ExecGit: init's git queries as child processes of the git runner, each "-C" the folder first, with no
// optional locks and untranslated messages. Standard error never reaches the caller.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/workflow/init/init_git.h"

namespace quv::workflow::WorkflowInit {

class ExecGit final : public Git {
 public:
  struct Run {
    std::string out;  // standard output, ill-formed UTF-8 replaced
    std::int32_t code = 0;
  };
  // git -C dir args…; fails only when git cannot be found or started.
  static std::expected<Run, gitlab::Failure> run(const std::filesystem::path& dir, const std::vector<std::string>& args,
                                                 std::stop_token stop);

  GitResult<std::string> topLevel(const std::filesystem::path& dir, std::stop_token stop) const override;
  GitResult<std::vector<std::string>> remotes(const std::filesystem::path& dir, std::stop_token stop) const override;
  // 1 is "not tracked"; any other failure (128 outside a repository) is an error, not an answer.
  GitResult<bool> tracked(const std::filesystem::path& dir, const std::string& path, std::stop_token stop) const override;
  GitResult<bool> ignored(const std::filesystem::path& dir, const std::string& path, std::stop_token stop) const override;
  GitResult<std::string> head(const std::filesystem::path& dir, std::stop_token stop) const override;
  GitResult<std::vector<std::string>> changed(const std::filesystem::path& dir, std::stop_token stop) const override;

  // The paths of `git status --porcelain=v1 -z` records; the source path after a rename or copy is passed
  // over.
  static std::vector<std::string> parseChanged(std::string_view output);
};

}  // namespace quv::workflow::WorkflowInit
