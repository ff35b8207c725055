// The records the dispatch service answers with: a message with its sender, links and workgroup execution mark,
// an inbox page, an active session, and the answers of "dispatch_sessions" and "dispatch_send". Each is read from
// one JSON object as a whole record or a failure (absent and null members take their defaults; a present member of
// the wrong kind fails the read, except in the lenient address, execution mark and persona), and written back with
// every key. Texts compare as Unicode text: canonically equivalent texts are equal.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "engine/dispatch/e2e_records.h"
#include "engine/json/decode_error.h"
#include "engine/json/json_value.h"

namespace quv {

template <class T>
using DispatchRead = std::expected<T, DecodeError>;

struct DispatchMessage {
  struct From {
    std::string clientKind;
    std::string sessionID;
    std::string agent;
    std::string workspace;

    static DispatchRead<From> read(const JSONValue& value);
    JSONValue json() const;
    friend bool operator==(const From&, const From&);
  };
  struct Link {
    std::string url;
    std::string label;

    static DispatchRead<Link> read(const JSONValue& value);
    JSONValue json() const;
    friend bool operator==(const Link&, const Link&);
  };
  // The mark the workgroup side puts on a request to a member; only ever read.
  struct Execution {
    bool automatic = false;  // "auto"
    std::string workgroupID;
    std::int64_t hop = 0;
    friend bool operator==(const Execution&, const Execution&);
  };

  std::string id;
  std::string kind;
  std::string replyTo;
  From from;
  std::string title;
  std::string body;
  std::vector<Link> links;
  std::string createdAt;  // as the service writes it
  std::string e2e;         // "quv_e2e", the call filter's verdict
  std::string e2eWarning;  // "quv_e2e_warning"
  std::string toKind;         // read from "to", never written
  std::string toWorkgroupID;  // read from "to", never written
  std::optional<Execution> execution;  // read from "extensions", never written
  // The keys the message came under when they are not its sender device's pinned ones ("quv_e2e_new_key",
  // read leniently): what accepting the change pins.
  struct NewKey {
    std::string device;
    DispatchE2EPublicKeys keys;
    bool operator==(const NewKey&) const = default;
  };
  std::optional<NewKey> newKey;

  // Opened by this device's call filter under its sender's pinned keys (or this device's own): the one test
  // of a verified message, for what is shown and for what may run without the user.
  bool verified() const;

  static DispatchRead<DispatchMessage> read(const JSONValue& value);
  // The ten written keys, and "quv_e2e_new_key" when there is one; the address and the execution mark are left
  // out.
  JSONValue json() const;
  friend bool operator==(const DispatchMessage&, const DispatchMessage&);
};

struct DispatchInbox {
  std::int64_t unread = 0;
  std::vector<DispatchMessage> messages;

  static DispatchRead<DispatchInbox> read(const JSONValue& value);
  JSONValue json() const;
  friend bool operator==(const DispatchInbox&, const DispatchInbox&);
};

struct DispatchActiveSession {
  std::string clientKind;
  std::string sessionID;
  std::string agent;
  std::string workspace;
  std::string mode;
  std::string activeSince;  // as the service writes it
  bool isSelf = false;      // "self"
  std::string persona;      // read leniently

  static DispatchRead<DispatchActiveSession> read(const JSONValue& value);
  JSONValue json() const;
  friend bool operator==(const DispatchActiveSession&, const DispatchActiveSession&);
};

// The answer of "dispatch_sessions".
struct DispatchSessionList {
  std::optional<std::vector<DispatchActiveSession>> sessions;
  static DispatchRead<DispatchSessionList> read(const JSONValue& value);
};

// The answer of "dispatch_send"; only the number of recipients is used.
struct DispatchSendAnswer {
  std::optional<JSONArray> recipients;
  std::optional<std::string> e2e;
  std::optional<std::string> warning;
  static DispatchRead<DispatchSendAnswer> read(const JSONValue& value);
};

// A record read from the UTF-8 JSON text of a tool answer.
template <class Record>
DispatchRead<Record> readDispatchRecord(std::string_view text) {
  auto value = JSONValue::parse(text);
  if (!value) return std::unexpected(DecodeError::corrupted("", value.error().describe()));
  return Record::read(*value);
}

}  // namespace quv
