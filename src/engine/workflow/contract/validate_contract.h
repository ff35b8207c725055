// IssueCheck::validateContract: the "issue-contract" validator. It loads the taxonomy through the check
// sources and judges the contract with checkContract; its result holds no finding or exactly one.
#pragma once

#include <optional>
#include <string_view>

#include "engine/workflow/contract/issue_check_sources.h"
#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/json/jv.h"

namespace quv::workflow::IssueCheck {

// Blocked "taxonomy_unavailable" when the taxonomy does not load (detail: why) or a pattern could not be
// run; failed "contract_must_be_object" for a contract that is no object; else as checkContract decides.
WorkflowCheckResult validateContract(const IssueCheckSources& sources, const JV& contract,
                                     std::optional<std::string_view> session);

}  // namespace quv::workflow::IssueCheck
