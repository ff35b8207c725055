// IssueCheck::checkV11: the sections a contract carries from version 1.1.0 on, judged in order: the template
// profile of its issue type, the acceptance criteria as objects, the relations to other issues (compared by
// issue number) and the human decisions under governance.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "engine/workflow/contract/contract_reading.h"

namespace quv::workflow::IssueCheck {

// `typeEntry` is the taxonomy's entry of the contract's active type `typeName`. With `decisionStates` each
// human decision's state must be one of them; without, it must be "pending". Blocked when the type entry
// names no template.
StageOutcome checkV11(const JObject& contract, const JObject& typeEntry, std::string_view typeName,
                      std::optional<std::span<const std::string_view>> decisionStates);

}  // namespace quv::workflow::IssueCheck
