// IssueCheck::checkContract: the contract's content judged against the project's taxonomy, one step after
// another in a fixed order, ending at the first fault so that a contract is always reported with the same
// one: presence and version, the taxonomy's registries, classification, title, planning, scope and
// criteria, workflow, evidence and governance, then the sections of the newer versions.
#pragma once

#include <optional>
#include <string_view>

#include "engine/workflow/contract/contract_reading.h"
#include "engine/workflow/contract/workflow_taxonomy.h"

namespace quv::workflow::IssueCheck {

// Nothing when the contract passes. `session` is the current session's agent ID, when the run has one (an
// empty text is one).
StageOutcome checkContract(const JObject& contract, const WorkflowTaxonomy& taxonomy,
                           std::optional<std::string_view> session);

}  // namespace quv::workflow::IssueCheck
