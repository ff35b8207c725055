/*
 * Gets the compiled regex on each call and searches the text with it, so anchoring is left to the
 * pattern.
 */
#include "engine/workflow/init/bootstrap_patterns.h"

#include "engine/base/regex.h"

namespace quv::workflow::WorkflowBootstrap {

bool matches(std::string_view pattern, std::string_view text) {
  const auto regex = Regex::compile(pattern);
  if (!regex) return false;
  const auto found = (*regex)->matchesAnywhere(text);
  return found && *found;
}

}  // namespace quv::workflow::WorkflowBootstrap
