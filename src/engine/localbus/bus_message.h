// What a delivered message tells the receiving app, and one message kept in a session's inbox.
#pragma once

#include <optional>
#include <string>

#include "engine/json/json_value.h"

namespace quv {

// The parts of a delivered message the app judges a wake by; the message's own values, unchanged.
struct WakeInfo {
  std::string id;
  std::optional<JSONValue> kind;
  std::optional<JSONValue> replyTo;
  std::optional<JSONValue> to;
  std::optional<JSONValue> from;
  std::optional<JSONValue> extensions;
  // {"suite": <the envelope's suite, or null>} when the message carries an "enc" object.
  std::optional<JSONValue> e2e;

  // A message that is no object gives the id alone.
  static WakeInfo of(const JSONValue& message, std::string id);
  JSONValue json() const;
  friend bool operator==(const WakeInfo&, const WakeInfo&) = default;
};

struct BusMessage {
  std::string id;
  JSONValue json;  // the whole message as delivered
  friend bool operator==(const BusMessage&, const BusMessage&) = default;
};

}  // namespace quv
