/*
 * Sorts the answers of one lookup into refused, unresolved or pinned in a single pass.
 */
#include "engine/net/resolved_target.h"

#include <algorithm>

#include "engine/net/private_address.h"

namespace quv {

ResolvedTarget::Resolution ResolvedTarget::judge(const std::string& host, const std::vector<std::string>& answers) {
  std::vector<std::string> candidates;
  for (const auto& answer : answers) {
    // This test has to come first: isPrivate is false for text that is no literal, so such text
    // would otherwise become a candidate.
    if (!private_address::parseIPv4(answer) && !private_address::parseIPv6(answer)) continue;
    if (private_address::isPrivate(answer)) return RefusedPrivate{};
    if (std::find(candidates.begin(), candidates.end(), answer) == candidates.end()) candidates.push_back(answer);
  }
  if (candidates.empty()) return Unresolved{};
  return Pinned{ResolvedTarget{host, std::move(candidates)}};
}

}  // namespace quv
