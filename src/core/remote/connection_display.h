// What the window's connection badge shows: nothing during short drops, a warning once an outage lasts
// `showAfter`, and a brief "connected" after a real outage. Times are passed in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/base/clock.h"

namespace quv {

enum class ConnectionBadge { hidden, connecting, reconnecting, offline, connected };

namespace connection_badge {
// The message key of the badge's text; none for `hidden`.
std::optional<std::string_view> stringKey(ConnectionBadge badge);
// The Korean text of the badge; empty for `hidden`.
std::string text(ConnectionBadge badge);
}  // namespace connection_badge

struct ConnectionDisplay {
  static constexpr double showAfter = 2;     // seconds
  static constexpr double connectedFor = 1;  // seconds

  std::optional<WallTime> lostAt;
  std::optional<WallTime> restoredAt;
  bool everConnected = false;
  bool networkOffline = false;

  // Keeps the first loss time of an outage.
  void lost(WallTime at);
  void restored(WallTime at);
  void setNetworkOffline(bool offline) { networkOffline = offline; }

  ConnectionBadge badge(WallTime at) const;
  // Seconds until the badge may change; none when nothing is pending.
  std::optional<double> nextChange(WallTime at) const;

  friend bool operator==(const ConnectionDisplay&, const ConnectionDisplay&) = default;
};

}  // namespace quv
