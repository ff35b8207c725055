#include "engine/localbus/bus_keys.h"

namespace quv {

BusKeys BusKeys::fromCanonicalText(std::string_view text) {
  return BusKeys(std::make_shared<const std::string>(text));
}

JSONValue BusKeys::json() const {
  if (const JSONValue* value = std::get_if<JSONValue>(&held_)) return *value;
  // The text was written from a parsed document, so it parses again; null stands for it should it ever not.
  auto parsed = JSONValue::parse(*std::get<Text>(held_));
  return parsed ? std::move(*parsed) : JSONValue();
}

bool BusKeys::isNull() const {
  if (const JSONValue* value = std::get_if<JSONValue>(&held_)) return value->isNull();
  return *std::get<Text>(held_) == "null";
}

bool BusKeys::holdsText(std::string_view text) const {
  const Text* held = std::get_if<Text>(&held_);
  return held && **held == text;
}

bool operator==(const BusKeys& a, const BusKeys& b) {
  // The same canonical text is the same value; different texts can still hold equal values (strings compare under
  // canonical equivalence), so those are compared as values.
  const auto* textA = std::get_if<BusKeys::Text>(&a.held_);
  const auto* textB = std::get_if<BusKeys::Text>(&b.held_);
  if (textA && textB && **textA == **textB) return true;
  return a.json() == b.json();
}

}  // namespace quv
