/*
 * Decides from the disposition whether a stale-binding entry is active at all, and only then
 * searches its binding text for a category.
 */
#include "engine/workflow/contract/stale_binding_category.h"

#include <algorithm>

#include "engine/base/text.h"
#include "engine/workflow/contract/fixed.h"
#include "engine/workflow/json/jsonv_repr.h"

namespace quv::workflow::IssueCheck {

StaleBindingCategory staleBindingCategory(const JV& disposition, std::string_view binding) {
  const std::string* named = disposition.string();
  // An absent, non-string or unlisted disposition makes the entry inactive and still known,
  // whatever its binding says.
  if (named == nullptr || std::ranges::find(Fixed::activeStale, std::string_view(*named)) == Fixed::activeStale.end()) {
    return {std::string(), false, true};
  }
  const std::string words = text::lowercased(JSONV::strip(binding));
  for (const Fixed::BindingTokens& row : Fixed::bindingTokens) {
    for (std::string_view token : row.tokens) {
      // A token inside a longer word counts too.
      if (words.find(token) != std::string::npos) return {std::string(row.category), true, true};
    }
  }
  return {std::string(), true, false};
}

}  // namespace quv::workflow::IssueCheck
