// The rules of an initialization record, judged on its JSON object so that a member of the wrong type, a
// missing member and an empty one are told apart. Only the first broken rule is named, by its code.
#pragma once

#include <expected>
#include <span>
#include <string_view>

#include "engine/workflow/init/initialization_record.h"
#include "engine/workflow/json/jv.h"

namespace quv::workflow::WorkflowInitialization {

// The value is there, is a string and equals one of the texts.
bool within(const JV* value, std::span<const std::string_view> texts);

// The member's object; an empty object when it is missing or not truthy; key + "_object_required" when it is
// truthy but no object.
std::expected<JObject, Code> obj(const JObject& object, std::string_view key);

// The three pre-checks, the five nested objects, then every rule in order; the first that fails is the error.
std::expected<void, Code> validateRecord(const JObject& record);

}  // namespace quv::workflow::WorkflowInitialization
