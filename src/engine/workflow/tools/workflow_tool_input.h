// Reading a workflow tool's input leniently (a member of another JSON type counts as absent) and writing the
// properties of its input schema.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "engine/json/json_value.h"

namespace quv::workflow::tool_input {

// The member's text when it is a JSON string, else the empty text.
inline std::string text(const JSONValue& input, std::string_view key) {
  const JSONValue* member = input.find(key);
  const std::string* value = member ? member->asString() : nullptr;
  return value ? *value : std::string();
}

// The member's value when it is a JSON boolean, else false.
inline bool flag(const JSONValue& input, std::string_view key) {
  const JSONValue* member = input.find(key);
  const bool* value = member ? member->asBool() : nullptr;
  return value && *value;
}

// The member's number when it is a whole JSON number (equal to itself rounded half away from zero), of any size.
inline std::optional<double> wholeNumber(const JSONValue& input, std::string_view key) {
  const JSONValue* member = input.find(key);
  const double* value = member ? member->asNumber() : nullptr;
  if (!value || !std::isfinite(*value) || std::round(*value) != *value) return std::nullopt;
  return *value;
}

// A schema property of one JSON type with its description.
inline JSONValue property(std::string_view type, std::string_view description) {
  return JSONObject{{"type", std::string(type)}, {"description", std::string(description)}};
}

// The same with the closed list of values it takes.
inline JSONValue choice(std::initializer_list<std::string_view> values, std::string_view description) {
  JSONArray list;
  for (std::string_view value : values) list.emplace_back(value);
  return JSONObject{{"type", "string"}, {"enum", std::move(list)}, {"description", std::string(description)}};
}

// The text without line feeds (U+000A only) at either end.
inline std::string_view withoutOuterLineFeeds(std::string_view text) {
  while (text.starts_with('\n')) text.remove_prefix(1);
  while (text.ends_with('\n')) text.remove_suffix(1);
  return text;
}

}  // namespace quv::workflow::tool_input
