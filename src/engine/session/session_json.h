// Small readers shared by the session records: required and optional members of a JSON object, with
// null read as absent and a wrong type reported by key.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/clock.h"
#include "engine/foundation/decode_error.h"
#include "engine/json/json_value.h"

namespace quv::sessionjson {

// The member, or nothing when it is missing or null.
const JSONValue* member(const JSONObject& object, std::string_view key);

std::expected<std::string, DecodeError> requiredString(const JSONObject& object, std::string_view key);
std::expected<std::int64_t, DecodeError> requiredInt(const JSONObject& object, std::string_view key);
std::expected<WallTime, DecodeError> requiredDate(const JSONObject& object, std::string_view key);
std::expected<std::optional<std::string>, DecodeError> optionalString(const JSONObject& object, std::string_view key);
std::expected<std::optional<std::int64_t>, DecodeError> optionalInt(const JSONObject& object, std::string_view key);
std::expected<std::optional<double>, DecodeError> optionalNumber(const JSONObject& object, std::string_view key);

// A point in time as stored: ISO-8601 in UTC, whole seconds, "Z".
JSONValue date(WallTime t);

}  // namespace quv::sessionjson
