// ConnectionStatus: the app's one connection badge. Owners report each named connection up or down (a name
// ending in a point starts a family, e.g. "dispatch."); the badge follows the joined outage from the first
// loss to the last recovery: nothing for its first 2 seconds, then offline, connecting or reconnecting, and
// "connected" for 1 second after an outage that showed. It redraws only on a report, an offline change, or the
// one moment when time alone changes the badge. Main thread only.
#pragma once

#include <QtCore/QObject>

#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "app/model/runtime/connection_events.h"
#include "app/model/runtime/main_timers.h"
#include "core/remote/connection_display.h"

namespace quv::app {

class ConnectionStatus final : public QObject {
  Q_OBJECT
 public:
  // Takes the offline slot of `events` (the last status made owns it). `events` and `timers` must outlive the
  // status; the time comes from the timers' clock.
  ConnectionStatus(ConnectionEvents& events, MainTimers& timers, QObject* parent = nullptr);

  ConnectionBadge badge() const { return badge_; }
  // Records that the named connection is up or down.
  void set(std::string_view name, bool connected);
  // Forgets every lost connection whose name begins with `prefix`, as if each came back.
  void clear(std::string_view prefix);

  const std::set<std::string, std::less<>>& lost() const { return lost_; }
  const ConnectionDisplay& display() const { return display_; }
  // A redraw waits for the moment when time alone changes the badge.
  bool redrawPending() const { return redraw_.active(); }

 signals:
  // Emitted once per change of the badge.
  void badgeChanged(quv::ConnectionBadge badge);

 private:
  void refresh();

  MainTimers& timers_;
  ConnectionBadge badge_ = ConnectionBadge::hidden;
  ConnectionDisplay display_;
  std::set<std::string, std::less<>> lost_;
  MainTimer redraw_;
};

}  // namespace quv::app
