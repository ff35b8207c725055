// JSONText: one JSON value kept as its text rather than as a tree. Records that carry a value they only
// store and pass on (a transcript line's payload) keep it this way: its bytes cost what they weigh, where a
// tree of maps costs many times that for values nested deep or spread wide. Readers that look inside
// parse it when they do. It is one pointer wide: the text and its length share one allocation.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/json/json_value.h"

namespace quv {

class JSONText {
 public:
  // The text "null".
  JSONText();
  // The canonical text of `value`; empty when the value holds a number JSON cannot express, so that
  // writing it fails as writing the value would.
  JSONText(const JSONValue& value);
  JSONText(const JSONObject& object) : JSONText(JSONValue(object)) {}
  JSONText(const JSONText& other) : JSONText(other.text()) {}
  JSONText(JSONText&&) noexcept = default;
  JSONText& operator=(const JSONText& other);
  JSONText& operator=(JSONText&&) noexcept = default;

  // `text` as it is; the caller knows it is one well-formed JSON value (a parser has read it).
  static JSONText ofCheckedText(std::string_view text);

  // The text, byte for byte as it was given or read.
  std::string_view text() const;
  // Whether there is a text to write (see the constructor from a value).
  bool expressible() const { return bytes_ != nullptr; }
  // The value the text holds.
  JSONValue value() const;

  // The same text, or texts of equal values.
  friend bool operator==(const JSONText& a, const JSONText& b);

 private:
  explicit JSONText(std::string_view text);

  // The length, then the bytes; none for the empty text.
  std::unique_ptr<char[]> bytes_;
};

namespace json {

// The text of the value of the last member named `key` (written without escapes) of the object that is the
// whole of `object`, a well-formed JSON text; nothing when there is no such member or `object` is no object.
std::optional<std::string_view> memberText(std::string_view object, std::string_view key);

}  // namespace json
}  // namespace quv
