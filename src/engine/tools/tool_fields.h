// Pieces the built-in tools share: one property of an input schema, and typed members of a tool's input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/json/json_value.h"

namespace quv::tool_fields {

// A schema property of one JSON type with its description.
inline JSONValue property(std::string_view type, std::string_view description) {
  return JSONObject{{"type", std::string(type)}, {"description", std::string(description)}};
}

// The member `key` when it is a string; null otherwise.
inline const std::string* stringMember(const JSONValue& input, std::string_view key) {
  const JSONValue* member = input.find(key);
  return member ? member->asString() : nullptr;
}

// The member `key` as a whole number, when it is a number that has one.
inline std::optional<std::int64_t> intMember(const JSONValue& input, std::string_view key) {
  const JSONValue* member = input.find(key);
  if (!member || !member->isNumber()) return std::nullopt;
  return member->intValue();
}

}  // namespace quv::tool_fields
