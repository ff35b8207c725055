/*
 * Converts rule scopes to text and back; reading compares against the written words, so the two
 * cannot drift apart.
 */
#include "engine/foundation/approval.h"

namespace quv {

std::string_view ruleScopeText(RuleScope scope) { return scope == RuleScope::project ? "project" : "user"; }

std::optional<RuleScope> ruleScopeFromText(std::string_view text) {
  for (RuleScope scope : allRuleScopes) {
    if (ruleScopeText(scope) == text) return scope;
  }
  return std::nullopt;
}

}  // namespace quv
