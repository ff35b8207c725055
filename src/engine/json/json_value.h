// JSONValue: the engine's one dynamic JSON type, a plain value with six cases and no integer case.
// Its text form (jsonString) is canonical: compact, keys sorted, slashes unescaped, shortest numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quv {

class JSONValue;
using JSONArray = std::vector<JSONValue>;
using JSONObject = std::map<std::string, JSONValue, std::less<>>;

struct JSONParseError {
  std::string message;  // what the decoder found wrong, e.g. "unexpected end of input"
  std::size_t offset = 0;
  std::string describe() const;
};

class JSONValue {
 public:
  // In the declared order of the cases.
  enum class Kind { boolean, number, string, array, object, null };

  JSONValue() : value_(nullptr) {}
  JSONValue(std::nullptr_t) : value_(nullptr) {}
  JSONValue(bool b) : value_(b) {}
  JSONValue(double d) : value_(d) {}
  JSONValue(int i) : value_(static_cast<double>(i)) {}
  JSONValue(long i) : value_(static_cast<double>(i)) {}
  JSONValue(long long i) : value_(static_cast<double>(i)) {}
  JSONValue(unsigned i) : value_(static_cast<double>(i)) {}
  JSONValue(unsigned long i) : value_(static_cast<double>(i)) {}
  JSONValue(unsigned long long i) : value_(static_cast<double>(i)) {}
  JSONValue(const char* s) : value_(std::string(s)) {}
  JSONValue(std::string s) : value_(std::move(s)) {}
  JSONValue(std::string_view s) : value_(std::string(s)) {}
  JSONValue(JSONArray a) : value_(std::move(a)) {}
  JSONValue(JSONObject o) : value_(std::move(o)) {}

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool isNull() const { return kind() == Kind::null; }
  bool isBool() const { return kind() == Kind::boolean; }
  bool isNumber() const { return kind() == Kind::number; }
  bool isString() const { return kind() == Kind::string; }
  bool isArray() const { return kind() == Kind::array; }
  bool isObject() const { return kind() == Kind::object; }

  // The payload when the value is of that case, else nullptr.
  const bool* asBool() const { return std::get_if<bool>(&value_); }
  const double* asNumber() const { return std::get_if<double>(&value_); }
  const std::string* asString() const { return std::get_if<std::string>(&value_); }
  const JSONArray* asArray() const { return std::get_if<JSONArray>(&value_); }
  const JSONObject* asObject() const { return std::get_if<JSONObject>(&value_); }
  JSONArray* asArray() { return std::get_if<JSONArray>(&value_); }
  JSONObject* asObject() { return std::get_if<JSONObject>(&value_); }

  // The member of that key of an object; nullptr when not an object or no such member.
  const JSONValue* find(std::string_view key) const;
  // The same as an optional copy (the subscript of the data model).
  std::optional<JSONValue> operator[](std::string_view key) const;

  // A whole number in the signed 64-bit range; nothing for fractions, NaN, out of range and non-numbers.
  std::optional<std::int64_t> intValue() const;
  // The text of a string; nothing for every other case (a number is never turned into text).
  std::optional<std::string> stringValue() const;

  // Canonical text; "null" when any number in the value is NaN or infinite. Numbers are written as
  // JSON.stringify writes them; stray bytes in a string are written as U+FFFD.
  std::string jsonString() const;
  // Appends the canonical text to `out`; false (and `out` unchanged) when the value cannot be encoded.
  bool appendJSON(std::string& out) const;
  // The same with every "/" written "\/", as writers of that older spelling do; otherwise canonical.
  bool appendJSONEscapingSlashes(std::string& out) const;
  // How the pretty form spells what lies between a key and its value, and whether it writes "/" as "\/"
  // (files whose readers expect that older spelling).
  struct PrettyStyle {
    std::string_view keySeparator = ": ";
    bool escapeSlashes = false;
  };
  // The canonical text laid out for people: each member and element on a line of its own, indented by two
  // spaces per level, "key": value (or the style's separator), empty containers as [] and {}; no final
  // line break.
  bool appendPrettyJSON(std::string& out) const { return appendPrettyJSON(out, PrettyStyle{}); }
  bool appendPrettyJSON(std::string& out, const PrettyStyle& style) const;

  // Decodes any JSON value taken as UTF-8; nesting deeper than kMaxDepth is an error, not a crash.
  // Integers of any length become the nearest double; a number beyond the double range is an error.
  // When an object repeats a key, the last member wins. Lone surrogates and ill-formed UTF-8 are errors.
  static std::expected<JSONValue, JSONParseError> parse(std::string_view utf8);
  static constexpr std::size_t kMaxDepth = 512;

  // Structural equality: numbers by ==, strings under canonical equivalence, objects ignoring order.
  friend bool operator==(const JSONValue& a, const JSONValue& b);

 private:
  std::variant<bool, double, std::string, JSONArray, JSONObject, std::nullptr_t> value_;
};

// Writes one JSON string literal (quotes included) with the canonical escaping.
void appendJSONString(std::string& out, std::string_view utf8);
// Writes one number in canonical form; false for NaN and infinities.
bool appendJSONNumber(std::string& out, double d);

namespace json {
// Conversions for counts and durations read from JSON.
// Nothing unless `d` is whole and within the target range.
std::optional<std::int64_t> checkedInt(double d);
// Truncates toward zero and clamps to the range; NaN gives 0.
std::int64_t saturatingInt(double d);
}  // namespace json

}  // namespace quv
