// The end-to-end keys a bus session publishes for its device. A listing keeps them as the canonical text its file held
// and builds the value only when one is read, so reading many registrations builds no JSON for keys nobody looks at;
// the sessions of one registration that publish the same keys share one copy of the text. Keys set from a value keep
// that value.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "engine/json/json_value.h"

namespace quv {

class BusKeys {
 public:
  // Implicit, so a session's keys are set from a JSONValue (or an optional one) as before.
  BusKeys(JSONValue value) : held_(std::move(value)) {}
  // Keys read from a registration: `text` is canonical JSON.
  static BusKeys fromCanonicalText(std::string_view text);

  // The keys as a value, built from the text on every call.
  JSONValue json() const;
  bool isNull() const;
  // Whether these are keys read as exactly this canonical text (then a copy shares the text).
  bool holdsText(std::string_view text) const;
  // As the values compare.
  friend bool operator==(const BusKeys& a, const BusKeys& b);

 private:
  using Text = std::shared_ptr<const std::string>;  // never empty
  explicit BusKeys(Text text) : held_(std::move(text)) {}
  std::variant<JSONValue, Text> held_;
};

}  // namespace quv
