// Reading a tool call's input the way the permission code does: only string members of an object count;
// a missing member, a member of another type or an input that is no object reads as absent.
#pragma once

#include <optional>
#include <string_view>

#include "engine/json/json_value.h"

namespace quv::permission_input {

inline std::optional<std::string_view> string(const JSONValue& input, std::string_view key) {
  const JSONValue* member = input.find(key);
  if (member == nullptr) return std::nullopt;
  const std::string* text = member->asString();
  if (text == nullptr) return std::nullopt;
  return std::string_view(*text);
}

// The member as text, the empty text when absent.
inline std::string_view stringOrEmpty(const JSONValue& input, std::string_view key) {
  return string(input, key).value_or(std::string_view());
}

}  // namespace quv::permission_input
