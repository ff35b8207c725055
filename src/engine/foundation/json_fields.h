// Reading members of stored JSON records: null counts as absent, a wrong kind is an error.
#pragma once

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

inline std::expected<std::int64_t, DecodeError> requiredInt(const JSONObject& object, std::string_view key) {
  const JSONValue* value = present(object, key);
  if (!value) return std::unexpected(DecodeError::missing(key));
  if (auto i = value->intValue()) return *i;
  return std::unexpected(DecodeError::wrongKind(key, "a whole number"));
}

}  // namespace quv::json_fields
