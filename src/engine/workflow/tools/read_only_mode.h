// Reading the "mode" and "action" members that decide whether a workflow tool call only reads.
#pragma once

#include <initializer_list>
#include <string_view>

#include "engine/json/json_value.h"

namespace quv::workflow {

// True when `input` is an object whose `key` member is a string equal to one of `values`.
inline bool memberIsOneOf(const JSONValue& input, std::string_view key,
                          std::initializer_list<std::string_view> values) {
  const JSONValue* member = input.find(key);
  const std::string* text = member ? member->asString() : nullptr;
  if (!text) return false;
  for (std::string_view value : values) {
    if (*text == value) return true;
  }
  return false;
}

}  // namespace quv::workflow
