// Reading members of stored JSON records: null counts as absent, a wrong kind is an error.
#pragma once

#include <cmath>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "engine/foundation/decode_error.h"
#include "engine/json/json_value.h"

namespace quv::json_fields {

// The member, or nullptr when it is missing or null.
inline const JSONValue* present(const JSONObject& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || it->second.isNull()) return nullptr;
  return &it->second;
}

inline std::expected<std::optional<std::string>, DecodeError> optionalString(const JSONObject& object,
                                                                             std::string_view key) {
  const JSONValue* value = present(object, key);
  if (!value) return std::optional<std::string>{};
  if (const std::string* s = value->asString()) return std::optional<std::string>{*s};
  return std::unexpected(DecodeError::wrongKind(key, "a string"));
}

inline std::expected<std::string, DecodeError> requiredString(const JSONObject& object, std::string_view key) {
  auto value = optionalString(object, key);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::unexpected(DecodeError::missing(key));
  return std::move(**value);
}

inline std::expected<std::optional<bool>, DecodeError> optionalBool(const JSONObject& object, std::string_view key) {
  const JSONValue* value = present(object, key);
  if (!value) return std::optional<bool>{};
  if (const bool* b = value->asBool()) return std::optional<bool>{*b};
  return std::unexpected(DecodeError::wrongKind(key, "a boolean"));
}

inline std::expected<std::optional<double>, DecodeError> optionalNumber(const JSONObject& object,
                                                                        std::string_view key) {
  const JSONValue* value = present(object, key);
  if (!value) return std::optional<double>{};
  if (const double* d = value->asNumber()) return std::optional<double>{*d};
  return std::unexpected(DecodeError::wrongKind(key, "a number"));
}

// A whole number; one beyond the signed 64-bit range is clamped to it, so a saturated count that was
// written (and rounded up to 2^63 as a double) still reads back.
inline std::expected<std::int64_t, DecodeError> requiredInt(const JSONObject& object, std::string_view key) {
  const JSONValue* value = present(object, key);
  if (!value) return std::unexpected(DecodeError::missing(key));
  const double* number = value->asNumber();
  if (!number || !std::isfinite(*number) || std::trunc(*number) != *number) {
    return std::unexpected(DecodeError::wrongKind(key, "a whole number"));
  }
  return json::saturatingInt(*number);
}

}  // namespace quv::json_fields
