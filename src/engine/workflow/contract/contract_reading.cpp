/*
 * Reads members through one lookup that gives null for an absent key, so a missing member, an
 * explicit null and a value of the wrong type all take the same failing branch in the helpers here
 * that ask for a string.
 */
#include "engine/workflow/contract/contract_reading.h"

#include <algorithm>

#include "engine/workflow/json/jsonv_repr.h"

namespace quv::workflow::IssueCheck {

const JV& memberOrNull(const JObject& object, std::string_view key) {
  // The function returns a reference, so the null given for an absent key has to outlive the call.
  static const JV null;
  const JV* value = object[key];
  return value == nullptr ? null : *value;
}

std::string valueText(const JV& value) {
  if (const std::string* text = value.string()) return *text;
  return JSONV::repr(value);
}

bool hasNonEmptyString(const JObject& object, std::string_view key) {
  const std::string* text = memberOrNull(object, key).string();
  return text != nullptr && !text->empty();
}

bool isOneOf(const JV& value, std::span<const std::string_view> allowed) {
  const std::string* text = value.string();
  return text != nullptr && std::ranges::find(allowed, std::string_view(*text)) != allowed.end();
}

StageOutcome regexFailure(const RegexError& error) {
  return StageFailure(BlockedData{"taxonomy_unavailable", error.describe()});
}

}  // namespace quv::workflow::IssueCheck
