// A Git whose answers the test sets: tracked and ignored paths, or a failure for either question.
#pragma once

#include <set>
#include <string>

#include "engine/workflow/init/init_git.h"

namespace quv::workflow::init_test {

// Answers from memory and runs no git. The folder asked about plays no part in the tracked and
// ignored answers, so one stub gives the same ones for any repository.
class StubGit final : public WorkflowInit::Git {
 public:
  std::set<std::string> tracked_;
  std::set<std::string> ignored_;
  // Affects only the tracked and ignored questions; the others still succeed.
  bool failing = false;
  // Mutable because the questions are const. It goes up before the failure check, so failed
  // questions count too.
  mutable int calls = 0;  // tracked and ignored questions asked

  using Dir = std::filesystem::path;
  WorkflowInit::GitResult<std::string> topLevel(const Dir& dir, std::stop_token) const override { return dir.string(); }
  WorkflowInit::GitResult<std::vector<std::string>> remotes(const Dir&, std::stop_token) const override {
    return std::vector<std::string>{"origin"};
  }
  WorkflowInit::GitResult<bool> tracked(const Dir&, const std::string& path, std::stop_token) const override {
    ++calls;
    if (failing) return std::unexpected(WorkflowInit::GitError(WorkflowInit::GitFailure{"git ls-files failed"}));
    // Paths match as exact strings: with "docs" in the set, "docs/a" is not tracked.
    return tracked_.contains(path);
  }
  WorkflowInit::GitResult<bool> ignored(const Dir&, const std::string& path, std::stop_token) const override {
    ++calls;
    if (failing) return std::unexpected(WorkflowInit::GitError(WorkflowInit::GitFailure{"git check-ignore failed"}));
    return ignored_.contains(path);
  }
  WorkflowInit::GitResult<std::string> head(const Dir&, std::stop_token) const override { return std::string(); }
  WorkflowInit::GitResult<std::vector<std::string>> changed(const Dir&, std::stop_token) const override {
    return std::vector<std::string>{};
  }
};

}  // namespace quv::workflow::init_test
