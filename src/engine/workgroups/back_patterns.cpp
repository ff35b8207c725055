/*
 * Checks names against fixed regular expressions, each compiled on the first call of its function
 * and kept for later ones. A text passes only if the whole of it matches.
 */
#include "engine/workgroups/back_patterns.h"

#include <memory>

#include "engine/base/regex.h"

namespace quv::back_patterns {
namespace {

// A pattern that did not compile and a match that failed both count as no match, so errors refuse
// the name.
bool matches(const std::shared_ptr<const Regex>& pattern, std::string_view text) {
  if (!pattern) return false;
  auto whole = pattern->matchesWhole(text);
  return whole && *whole;
}

std::shared_ptr<const Regex> compiled(std::string_view pattern) {
  auto regex = Regex::compile(pattern);
  return regex ? *regex : nullptr;
}

}  // namespace

bool groupPath(std::string_view text) {
  // Every piece needs a first letter or digit: "team/sub" passes, while "/team", "team//sub" and
  // "team/.x" do not.
  static const auto pattern = compiled("^[A-Za-z0-9][A-Za-z0-9._-]*(/[A-Za-z0-9][A-Za-z0-9._-]*)*$");
  return matches(pattern, text);
}

bool agentID(std::string_view text) {
  // "A1B2" passes, "a1b2" and "A1B" do not.
  static const auto pattern = compiled("^[A-Z0-9]{4}$");
  return matches(pattern, text);
}

bool projectName(std::string_view text) {
  static const auto pattern = compiled("^[A-Za-z0-9][A-Za-z0-9._-]*$");
  return matches(pattern, text);
}

}  // namespace quv::back_patterns
