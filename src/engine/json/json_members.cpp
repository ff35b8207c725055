/*
 * Looks a member up by key, narrows it to one kind and returns nothing when either step fails. The
 * lenient readers build on JSONValue::find, which also gives nullptr for a non-object, so they
 * need no kind check first.
 */
#include "engine/json/json_members.h"

#include <cmath>


namespace quv::json_members {

std::optional<std::int64_t> storedWholeNumber(double d) {
  // The finite test is needed because an infinity equals its own truncation and would otherwise be
  // clamped to a limit.
  if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
  return json::saturatingInt(d);
}

// The pointer refers into `object` and is good only while that member stays in place.
const std::string* string(const JSONValue& object, std::string_view key) {
  const JSONValue* member = object.find(key);
  return member ? member->asString() : nullptr;
}

std::string_view stringOrEmpty(const JSONValue& object, std::string_view key) {
  const std::string* text = string(object, key);
  return text ? std::string_view(*text) : std::string_view();
}

std::optional<std::string> stringMember(const JSONValue& object, std::string_view key) {
  const std::string* text = string(object, key);
  if (!text) return std::nullopt;
  return *text;
}

std::optional<double> numberMember(const JSONValue& object, std::string_view key) {
  const JSONValue* member = object.find(key);
  const double* number = member ? member->asNumber() : nullptr;
  if (!number) return std::nullopt;
  return *number;
}

std::optional<std::int64_t> intMember(const JSONValue& object, std::string_view key) {
  const auto number = numberMember(object, key);
  // 3.0 gives 3; 2.5 and 2^63 give nothing, whereas storedWholeNumber clamps 2^63 to
  // 9223372036854775807.
  return number ? json::checkedInt(*number) : std::nullopt;
}

std::optional<bool> boolMember(const JSONValue& object, std::string_view key) {
  const JSONValue* member = object.find(key);
  const bool* flag = member ? member->asBool() : nullptr;
  if (!flag) return std::nullopt;
  return *flag;
}

const JSONValue* present(const JSONObject& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || it->second.isNull()) return nullptr;
  return &it->second;
}

}  // namespace quv::json_members
