// JSONValue: access, equality and the integer conversions. Parsing is in json_parse.cpp, the canonical
// writer in json_write.cpp.
#include "engine/json/json_value.h"

#include <cmath>
#include <limits>
#include <utility>

#include "engine/base/text.h"

namespace quv {

namespace {

// 2^63 as a double; every double below it (and at or above -2^63) fits a signed 64-bit integer.
constexpr double kTwo63 = 9223372036854775808.0;

bool stringsEqual(std::string_view a, std::string_view b) {
  return a == b || text::canonicallyEqual(a, b);
}

// Objects whose keys differ only in their Unicode normalisation are the same object.
bool objectsEqualUnderNormalisation(const JSONObject& a, const JSONObject& b) {
  std::map<std::string, const JSONValue*> na, nb;
  for (const auto& [k, v] : a) na.emplace(text::nfc(k), &v);
  for (const auto& [k, v] : b) nb.emplace(text::nfc(k), &v);
  if (na.size() != a.size() || nb.size() != b.size() || na.size() != nb.size()) return false;
  auto ib = nb.begin();
  for (const auto& [k, v] : na) {
    if (k != ib->first || !(*v == *ib->second)) return false;
    ++ib;
  }
  return true;
}

bool objectsEqual(const JSONObject& a, const JSONObject& b) {
  if (a.size() != b.size()) return false;
  auto ib = b.begin();
  bool sameKeys = true;
  for (const auto& [k, v] : a) {
    if (k != ib->first) {
      sameKeys = false;
      break;
    }
    if (!(v == ib->second)) return false;
    ++ib;
  }
  return sameKeys || objectsEqualUnderNormalisation(a, b);
}

}  // namespace

std::string JSONParseError::describe() const {
  if (offset == 0) return message;
  return message + " (at byte " + std::to_string(offset) + ")";
}

const JSONValue* JSONValue::find(std::string_view key) const {
  const JSONObject* o = asObject();
  if (o == nullptr) return nullptr;
  auto it = o->find(key);
  return it == o->end() ? nullptr : &it->second;
}

std::optional<JSONValue> JSONValue::operator[](std::string_view key) const {
  const JSONValue* v = find(key);
  if (v == nullptr) return std::nullopt;
  return *v;
}

std::optional<std::int64_t> JSONValue::intValue() const {
  const double* d = asNumber();
  if (d == nullptr) return std::nullopt;
  return json::checkedInt(*d);
}

std::optional<std::string> JSONValue::stringValue() const {
  const std::string* s = asString();
  if (s == nullptr) return std::nullopt;
  return *s;
}

bool operator==(const JSONValue& a, const JSONValue& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case JSONValue::Kind::boolean: return *a.asBool() == *b.asBool();
    case JSONValue::Kind::number: return *a.asNumber() == *b.asNumber();
    case JSONValue::Kind::string: return stringsEqual(*a.asString(), *b.asString());
    case JSONValue::Kind::array: return *a.asArray() == *b.asArray();
    case JSONValue::Kind::object: return objectsEqual(*a.asObject(), *b.asObject());
    case JSONValue::Kind::null: return true;
  }
  return false;
}

namespace json {

std::optional<std::int64_t> checkedInt(double d) {
  // round() takes halves away from zero; a NaN never equals its rounding.
  if (std::round(d) != d) return std::nullopt;
  if (d < -kTwo63 || d >= kTwo63) return std::nullopt;
  return static_cast<std::int64_t>(d);
}

std::int64_t saturatingInt(double d) {
  if (std::isnan(d)) return 0;
  if (d <= -kTwo63) return std::numeric_limits<std::int64_t>::min();
  if (d >= kTwo63) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(d);  // truncates toward zero
}

}  // namespace json

}  // namespace quv
