/*
 * Turns a git call's error into text, taken from whichever of the two alternatives it holds.
 */
#include "engine/workflow/init/init_git.h"

namespace quv::workflow::WorkflowInit {

std::string describe(const GitError& error) {
  if (const GitFailure* failure = std::get_if<GitFailure>(&error)) return failure->description;
  return std::get<gitlab::Failure>(error).description();
}

}  // namespace quv::workflow::WorkflowInit
