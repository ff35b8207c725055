#include "engine/json/json_members.h"

#include <cmath>

#include "engine/base/isotime.h"

namespace quv::json_members {

std::optional<std::int64_t> storedWholeNumber(double d) {
  if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
  return json::saturatingInt(d);
}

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

Read<std::optional<std::string>> Reader::optionalString(std::string_view key) const {
  const JSONValue* value = present(key);
  if (!value) return std::optional<std::string>{};
  if (const std::string* s = value->asString()) return std::optional<std::string>{*s};
  return std::unexpected(DecodeError::wrongKind(key, wording_.string));
}

Read<std::string> Reader::requiredString(std::string_view key) const {
  auto value = optionalString(key);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::unexpected(DecodeError::missing(key));
  return std::move(**value);
}

Read<std::optional<bool>> Reader::optionalBool(std::string_view key) const {
  const JSONValue* value = present(key);
  if (!value) return std::optional<bool>{};
  if (const bool* b = value->asBool()) return std::optional<bool>{*b};
  return std::unexpected(DecodeError::wrongKind(key, wording_.boolean));
}

Read<std::optional<double>> Reader::optionalNumber(std::string_view key) const {
  const JSONValue* value = present(key);
  if (!value) return std::optional<double>{};
  if (const double* d = value->asNumber()) return std::optional<double>{*d};
  return std::unexpected(DecodeError::wrongKind(key, wording_.number));
}

Read<std::optional<std::int64_t>> Reader::optionalInt(std::string_view key) const {
  const JSONValue* value = present(key);
  if (!value) return std::optional<std::int64_t>{};
  const double* number = value->asNumber();
  if (!number) return std::unexpected(DecodeError::wrongKind(key, wording_.integer));
  if (auto whole = storedWholeNumber(*number)) return std::optional<std::int64_t>{*whole};
  if (wording_.fractionCorrupts) return std::unexpected(DecodeError::corrupted(key, "not a whole number"));
  return std::unexpected(DecodeError::wrongKind(key, wording_.integer));
}

Read<std::int64_t> Reader::requiredInt(std::string_view key) const {
  auto value = optionalInt(key);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::unexpected(DecodeError::missing(key));
  return **value;
}

Read<WallTime> Reader::requiredDate(std::string_view key) const {
  auto text = requiredString(key);
  if (!text) return std::unexpected(text.error());
  auto date = isotime::parse(*text);
  if (date) return *date;
  if (wording_.dateNamesKey) {
    return std::unexpected(DecodeError::corrupted(key, "\"" + std::string(key) + "\" is not an ISO-8601 date"));
  }
  return std::unexpected(DecodeError::corrupted(key, "not an ISO-8601 date"));
}

}  // namespace quv::json_members
