// The builders of the two reconciliation records: each turns an edit's facts object and the edited
// contract into a LifecycleRecord, judges it with checkAudit and returns the outcome. An outcome that ends
// before a record could be built has no record and empty transaction, revision and note.
#pragma once

#include <string_view>

#include "engine/workflow/json/jv.h"
#include "engine/workflow/lifecycle/lifecycle_edit.h"
#include "engine/workflow/lifecycle/lifecycle_outcome.h"

namespace quv::workflow::Lifecycle {

// The basis a record gets when its facts name none.
inline constexpr std::string_view completionBasis = "gitlab:issues:completion-reconciliation";
inline constexpr std::string_view originBasis = "gitlab:issues:origin-reconciliation";

// Brings a finished issue to done in one step: the prior state comes from the contract of the body before
// the edit, the new state is `current`, the facts are edit.completion. `base` carries the freshness flags.
LifecycleOutcome completionReconciliation(const LifecycleEdit& edit, const JV& current, std::string_view revision,
                                          const LifecycleRecord& base);
// Takes an issue blocked without any block record back to an active state: `current` must still be
// "blocked", the target and the rest come from edit.origin.
LifecycleOutcome originReconciliation(const LifecycleEdit& edit, const JV& current, std::string_view revision,
                                      const LifecycleRecord& base);

}  // namespace quv::workflow::Lifecycle
