// What the rule files share: appending one list of codes to another, the freshness of a return to an
// active state, and reading a person's decision.
#pragma once

#include <iterator>

#include "engine/workflow/lifecycle/lifecycle_rules.h"

namespace quv::workflow::Lifecycle::rules {

inline void append(Violations& to, Violations more) {
  to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// A resume or an origin reconciliation returns to an active state; it asks for a fresh change authorization
// only when that state is in-progress.
Violations returnFreshness(const LifecycleRecord& record);

// A person's decision: a string "approved"; "rejected" or "pending"; anything else (absent, null, a number,
// another text) is no decision.
enum class HumanDecision { approved, refused, missing };
HumanDecision humanDecision(const JV& disposition);

}  // namespace quv::workflow::Lifecycle::rules
