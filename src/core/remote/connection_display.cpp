/*
 * Turns loss and restore times into the badge to show, its text and the delay until it may change.
 * After lost or restored runs, at most one of lostAt and restoredAt is set, and badge and
 * nextChange read that pair against the time they are given.
 */
#include "core/remote/connection_display.h"

#include <chrono>

#include "core/settings/quv_strings.h"

namespace quv {
namespace {

double secondsSince(WallTime since, WallTime at) { return std::chrono::duration<double>(at - since).count(); }

}  // namespace

namespace connection_badge {

std::optional<std::string_view> stringKey(ConnectionBadge badge) {
  switch (badge) {
    case ConnectionBadge::hidden: return std::nullopt;
    case ConnectionBadge::connecting: return "common.connection.status.connecting";
    case ConnectionBadge::reconnecting: return "common.connection.status.reconnecting";
    case ConnectionBadge::offline: return "common.connection.status.offline";
    case ConnectionBadge::connected: return "common.connection.status.connected";
  }
  return std::nullopt;
}

std::string text(ConnectionBadge badge) {
  const auto key = stringKey(badge);
  if (!key) return {};
  return QuvStrings::t(*key, {}, "ko");
}

}  // namespace connection_badge

void ConnectionDisplay::lost(WallTime at) {
  if (!lostAt) lostAt = at;
  restoredAt.reset();
}

void ConnectionDisplay::restored(WallTime at) {
  // Only an outage long enough to have been shown earns the connected badge. Lost at 10 s and
  // restored at 11.5 s shows nothing; restored at 12 s shows it until 13 s.
  if (lostAt && secondsSince(*lostAt, at) >= showAfter) restoredAt = at;
  lostAt.reset();
  everConnected = true;
}

ConnectionBadge ConnectionDisplay::badge(WallTime at) const {
  if (lostAt) {
    if (secondsSince(*lostAt, at) < showAfter) return ConnectionBadge::hidden;
    if (networkOffline) return ConnectionBadge::offline;
    return everConnected ? ConnectionBadge::reconnecting : ConnectionBadge::connecting;
  }
  if (restoredAt && secondsSince(*restoredAt, at) < connectedFor) return ConnectionBadge::connected;
  return ConnectionBadge::hidden;
}

std::optional<double> ConnectionDisplay::nextChange(WallTime at) const {
  double left = 0;
  if (lostAt) {
    left = showAfter - secondsSince(*lostAt, at);
  } else if (restoredAt) {
    left = connectedFor - secondsSince(*restoredAt, at);
  } else {
    return std::nullopt;
  }
  // Zero or less means the change is already due. Lost at 10 s, a call at 10.5 s returns 1.5 and
  // one at 12 s returns nothing.
  if (!(left > 0)) return std::nullopt;
  return left;
}

}  // namespace quv
