// The records of the local bus: a session's address, a published session, an endpoint's registration file, and the
// failure of a bus file or socket operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/json/json_value.h"
#include "engine/localbus/bus_keys.h"

namespace quv {

// The address of one session on the bus.
struct BusSessionRef {
  std::string clientKind;  // the kind of program hosting the session ("quv-mac" for this app)
  std::string sessionId;
  friend bool operator==(const BusSessionRef&, const BusSessionRef&) = default;
};

struct BusSessionRefHash {
  std::size_t operator()(const BusSessionRef& ref) const;
};

// One session an endpoint serves, as its registration publishes it.
struct BusSession {
  std::string clientKind;
  std::string sessionId;
  std::optional<std::string> agent;
  std::optional<std::string> persona;
  std::optional<std::string> workspace;
  std::optional<std::string> mode;
  std::vector<std::string> capabilities;
  std::string deviceId;
  std::optional<BusKeys> e2e;  // the device's published end-to-end keys
  std::string activeSince;     // stamps
  std::string lastSeenAt;

  BusSessionRef ref() const { return {clientKind, sessionId}; }
  JSONValue toJSON() const;
  // Nothing when a required key is missing or a key has the wrong type; null counts as absent.
  static std::optional<BusSession> fromJSON(const JSONValue& value);
  friend bool operator==(const BusSession&, const BusSession&) = default;
};

// One endpoint's registration file.
struct BusRegistration {
  std::int64_t v = 1;
  std::string endpoint;  // 32 lower-case hex digits, the stem of the file name
  std::string clientKind;
  std::int64_t pid = 0;
  std::string address;  // absolute path of the endpoint's socket
  std::string token;    // 64 lower-case hex digits
  std::string updatedAt;
  std::vector<BusSession> sessions;

  JSONValue toJSON() const;
  // Every key is required; "v" and "pid" must be whole numbers.
  static std::optional<BusRegistration> fromJSON(const JSONValue& value);
  friend bool operator==(const BusRegistration&, const BusRegistration&) = default;
};

struct LocalBusError {
  enum class Kind {
    notOwned,  // `text` is the folder's path
    io,        // `text` says which call failed on what
  };
  Kind kind = Kind::io;
  std::string text;

  static LocalBusError notOwned(std::string path) { return {Kind::notOwned, std::move(path)}; }
  static LocalBusError io(std::string message) { return {Kind::io, std::move(message)}; }
  // The case and its text as a quoted literal: io("connect /a/b.sock: Connection refused").
  std::string describe() const;
  friend bool operator==(const LocalBusError&, const LocalBusError&) = default;
};

}  // namespace quv
