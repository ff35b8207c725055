// IssueCheck::staleBindingCategory: what one stale-binding entry of a contract's metadata leaves stale.
#pragma once

#include <string>
#include <string_view>

#include "engine/workflow/json/jv.h"

namespace quv::workflow::IssueCheck {

struct StaleBindingCategory {
  std::string category;  // "contract", "authorization" or "evidence" for an active, known entry; else empty
  bool active = false;   // the disposition keeps something stale: "stale", "reauthorize" or "blocked"
  bool known = true;     // false only for an active entry whose binding names no category
  friend bool operator==(const StaleBindingCategory&, const StaleBindingCategory&) = default;
};

// `disposition` is the entry's member (null when absent). The binding text is stripped and lower-cased
// (full Unicode mapping) and searched for the category words as substrings, the categories in a fixed
// order; the first that occurs wins.
StaleBindingCategory staleBindingCategory(const JV& disposition, std::string_view binding);

}  // namespace quv::workflow::IssueCheck
