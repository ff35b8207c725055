/*
 * Reads typed members out of a JSON object, with the key named in each error. Every reader goes
 * through member(), so a missing key and a null one are treated alike: an error for the required
 * readers, an empty optional for the others. A value that is present but of the wrong kind is an
 * error in both.
 */
#include "engine/session/session_json.h"

#include "engine/base/isotime.h"

namespace quv::sessionjson {

// The pointer refers into `object` and is good only while that object lives unchanged.
const JSONValue* member(const JSONObject& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || it->second.isNull()) return nullptr;
  return &it->second;
}

std::expected<std::string, DecodeError> requiredString(const JSONObject& object, std::string_view key) {
  auto v = member(object, key);
  if (!v) return std::unexpected(DecodeError::missing(key));
  if (!v->isString()) return std::unexpected(DecodeError::wrongKind(key, "string"));
  return *v->asString();
}

std::expected<std::int64_t, DecodeError> requiredInt(const JSONObject& object, std::string_view key) {
  auto v = member(object, key);
  if (!v) return std::unexpected(DecodeError::missing(key));
  if (!v->isNumber()) return std::unexpected(DecodeError::wrongKind(key, "number"));
  auto n = v->intValue();
  // A number that intValue() cannot give is reported as corrupted rather than as the wrong kind,
  // since the JSON type itself was right.
  if (!n) return std::unexpected(DecodeError::corrupted(key, "not a whole number"));
  return *n;
}

std::expected<WallTime, DecodeError> requiredDate(const JSONObject& object, std::string_view key) {
  auto v = member(object, key);
  if (!v) return std::unexpected(DecodeError::missing(key));
  if (!v->isString()) return std::unexpected(DecodeError::wrongKind(key, "string"));
  auto t = isotime::parse(*v->asString());
  if (!t) return std::unexpected(DecodeError::corrupted(key, "not an ISO-8601 date"));
  return *t;
}

// Two layers: the expected holds the error, the optional inside it the absence. An absent member
// is a success, so testing the outer result does not tell whether there was a value.
std::expected<std::optional<std::string>, DecodeError> optionalString(const JSONObject& object, std::string_view key) {
  auto v = member(object, key);
  if (!v) return std::optional<std::string>{};
  if (!v->isString()) return std::unexpected(DecodeError::wrongKind(key, "string"));
  return std::optional<std::string>{*v->asString()};
}

std::expected<std::optional<std::int64_t>, DecodeError> optionalInt(const JSONObject& object, std::string_view key) {
  auto v = member(object, key);
  if (!v) return std::optional<std::int64_t>{};
  if (!v->isNumber()) return std::unexpected(DecodeError::wrongKind(key, "number"));
  auto n = v->intValue();
  if (!n) return std::unexpected(DecodeError::corrupted(key, "not a whole number"));
  return std::optional<std::int64_t>{*n};
}

std::expected<std::optional<double>, DecodeError> optionalNumber(const JSONObject& object, std::string_view key) {
  auto v = member(object, key);
  if (!v) return std::optional<double>{};
  if (!v->isNumber()) return std::unexpected(DecodeError::wrongKind(key, "number"));
  return std::optional<double>{*v->asNumber()};
}

// Any fraction of a second is lost, so a time read back through requiredDate() can differ from the
// one stored.
JSONValue date(WallTime t) { return JSONValue(isotime::formatSeconds(t)); }

}  // namespace quv::sessionjson
