// How the GitLab records read themselves: one object, its members through JVFields, the record only when
// every member read was of its type.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/workflow/json/jv.h"
#include "engine/workflow/json/jv_fields.h"

namespace quv::workflow::gitlab::reading {

// `read(fields)` builds the record; nothing when `value` is no object or any member failed.
template <typename R, typename Read>
std::optional<R> record(const JV& value, Read read) {
  const JObject* object = value.object();
  if (object == nullptr) return std::nullopt;
  JVFields fields(*object);
  R out = read(fields);
  if (!fields.ok()) return std::nullopt;
  return out;
}

// An optional text, the empty text when absent or null.
inline std::string text(JVFields& fields, std::string_view key) {
  return fields.optionalString(key).value_or(std::string());
}
// An optional boolean, false when absent or null.
inline bool flag(JVFields& fields, std::string_view key) { return fields.optionalBoolean(key).value_or(false); }

}  // namespace quv::workflow::gitlab::reading
