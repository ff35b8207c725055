// The client side of the local bus: one request line to another endpoint's socket, one answer line back.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "engine/base/clock.h"
#include "engine/json/json_value.h"

namespace quv {

struct BusClientError {
  enum class Kind {
    connect,     // making the connection failed; `text` renders the socket error
    noAnswer,    // the request could not be written, or no whole answer line came
    unreadable,  // the answer line is not JSON
  };
  Kind kind = Kind::noAnswer;
  std::string text;

  std::string describe() const;
  friend bool operator==(const BusClientError&, const BusClientError&) = default;
};

namespace bus_client {

// Sends `line` and a line feed to the socket at `address` and reads the answer, all within `timeout` (connecting
// included). A failure answer of the endpoint ("ok" false) is an answer like any other.
std::expected<JSONValue, BusClientError> request(const std::string& address, std::string_view line, Duration timeout);

}  // namespace bus_client
}  // namespace quv
