// RemoteEvents: transcript records as the remote host receives them (their wire form and its text), a
// session's recent history for its registration, and tool output cleaned of terminal escapes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/json_value.h"
#include "engine/session/session_event.h"

namespace quv {

struct RemoteEvents {
  // The longest event text sent whole.
  static constexpr std::size_t maxEventBytes = 1'044'480;
  // The bounds of a registration's history.
  static constexpr std::size_t historyMaxEvents = 2'500;
  static constexpr std::size_t historyMaxBytes = 6'291'456;

  // The record's stored JSON changed by its kind for the device; nothing for kinds that are never sent
  // (header, permission, dispatch name, persona) and for a record JSON cannot express.
  static std::optional<JSONValue> wire(const SessionEvent& record);
  // The canonical text of a wire value; over maxEventBytes it becomes {"timestamp", "truncated": true,
  // "type", "uuid"} with those members that the value has.
  static std::string text(const JSONValue& wire);
  // The texts of the newest records that have a wire form, at most historyMaxEvents of them and at most
  // historyMaxBytes together, oldest first.
  static std::vector<std::string> history(const std::vector<SessionEvent>& records);
  // Tool output without operating-system commands (ESC ] … BEL or ESC ] … ESC \), control sequences
  // (ESC [ params intermediates final), other two-character escapes (ESC @ … ESC _), applied in that
  // order, and without carriage returns. One pass over the bytes.
  static std::string plain(std::string_view text);
};

}  // namespace quv
