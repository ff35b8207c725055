// IssueCheck::checkContractMetadata: the "contract_metadata" that contracts carry from version 1.2.0 on:
// the revision lineage (this revision, the one it replaces, its kind and sources), the bindings an earlier
// revision left stale, inherited execution authority and the content digest.
#pragma once

#include "engine/workflow/contract/contract_reading.h"

namespace quv::workflow::IssueCheck {

// The first fault of the contract's metadata as a Stop, nothing when it passes.
StageOutcome checkContractMetadata(const JObject& contract);

}  // namespace quv::workflow::IssueCheck
