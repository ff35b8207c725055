// How the stages of the contract check read a contract's members: absent as null, a member's text as the
// finding codes write it, and the small failures they end a run with.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/base/regex.h"
#include "engine/workflow/contract/stage_failure.h"
#include "engine/workflow/json/jv.h"

namespace quv::workflow::IssueCheck {

// What a stage gives: nothing when its part of the contract passes, else the run's one failure.
using StageOutcome = std::optional<StageFailure>;

// The member's value, or null when the object has no such member.
const JV& memberOrNull(const JObject& object, std::string_view key);
// The text a finding code names a value by: a string itself, anything else as its repr (null: None).
std::string valueText(const JV& value);
// Whether the member is present and a string with at least one byte.
bool hasNonEmptyString(const JObject& object, std::string_view key);
// Whether the value is a string that is one of `allowed`, exactly.
bool isOneOf(const JV& value, std::span<const std::string_view> allowed);
// "허용: " and the ids joined with ", ".
template <class IDs>
std::string allowedHint(const IDs& ids) {
  std::string hint = "허용: ";
  bool first = true;
  for (std::string_view id : ids) {
    if (!first) hint += ", ";
    hint += id;
    first = false;
  }
  return hint;
}

inline StageOutcome stop(std::string code, std::string hint = {}) {
  return StageFailure(Stop{std::move(code), std::move(hint)});
}
// A pattern that the regex kit could not run to its end (its time limit): the check cannot be decided.
StageOutcome regexFailure(const RegexError& error);

}  // namespace quv::workflow::IssueCheck
