/*
 * Picks out of a delivered message the values a wake is judged by, and writes them back as a JSON
 * object. A key the message lacks stays absent on both sides.
 */
#include "engine/localbus/bus_message.h"

namespace quv {

namespace {

std::optional<JSONValue> member(const JSONValue& object, std::string_view key) {
  // A member that is present but null is kept as a JSON null, distinct from a missing one.
  const JSONValue* found = object.find(key);
  return found ? std::optional<JSONValue>(*found) : std::nullopt;
}

void put(JSONObject& object, const char* key, const std::optional<JSONValue>& value) {
  if (value) object.emplace(key, *value);
}

}  // namespace

WakeInfo WakeInfo::of(const JSONValue& message, std::string id) {
  WakeInfo wake;
  wake.id = std::move(id);
  if (!message.isObject()) return wake;
  wake.kind = member(message, "kind");
  wake.replyTo = member(message, "reply_to");
  wake.to = member(message, "to");
  wake.from = member(message, "from");
  wake.extensions = member(message, "extensions");
  if (const JSONValue* enc = message.find("enc"); enc && enc->isObject()) {
    const JSONValue* suite = enc->find("suite");
    // An "enc" object without a suite gives {"suite":null}; an "enc" of another type leaves e2e
    // unset.
    wake.e2e = JSONObject{{"suite", suite ? *suite : JSONValue(nullptr)}};
  }
  return wake;
}

JSONValue WakeInfo::json() const {
  JSONObject object{{"id", id}};
  put(object, "kind", kind);
  put(object, "reply_to", replyTo);
  put(object, "to", to);
  put(object, "from", from);
  put(object, "extensions", extensions);
  put(object, "e2e", e2e);
  return object;
}

}  // namespace quv
