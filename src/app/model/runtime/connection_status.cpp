/*
 * Keeps the set of lost connection names and feeds its transitions, with the offline state, into
 * the display that decides the badge. Each input ends in refresh(), which publishes the badge and
 * arms one timer for the next change due by time alone.
 */
#include "app/model/runtime/connection_status.h"

#include <QtCore/QPointer>

#include <chrono>
#include <vector>

#include "app/model/runtime/main_thread.h"

namespace quv::app {

ConnectionStatus::ConnectionStatus(ConnectionEvents& events, MainTimers& timers, QObject* parent)
    : QObject(parent), timers_(timers) {
  display_.setNetworkOffline(events.isOffline());
  QPointer self(this);
  events.setOnOfflineChange([self](bool offline) {
    if (!self) return;
    self->display_.setNetworkOffline(offline);
    self->refresh();
  });
}

void ConnectionStatus::set(std::string_view name, bool connected) {
  QUV_REQUIRE_MAIN_THREAD();
  // Only the set's edges matter: losing "account" and then "mcp" reports one outage, which ends
  // when both are back.
  const bool wasEmpty = lost_.empty();
  if (connected) {
    if (auto found = lost_.find(name); found != lost_.end()) lost_.erase(found);
  } else {
    lost_.emplace(name);
  }
  const WallTime now = timers_.clock().now();
  if (!wasEmpty && lost_.empty()) display_.restored(now);
  if (wasEmpty && !lost_.empty()) display_.lost(now);
  refresh();
}

void ConnectionStatus::clear(std::string_view prefix) {
  // Works on a copy because set() erases from lost_.
  const std::vector<std::string> names(lost_.begin(), lost_.end());
  for (const std::string& name : names) {
    if (name.starts_with(prefix)) set(name, true);
  }
}

void ConnectionStatus::refresh() {
  const WallTime now = timers_.clock().now();
  badge.setIfChanged(display_.badge(now));
  // Stopped before the early return, so no outdated redraw stays armed.
  redraw_.stop();
  const auto next = display_.nextChange(now);
  if (!next) return;
  const auto delay =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(*next + 0.02));
  redraw_ = timers_.after(delay, this, [this] { refresh(); });
}

}  // namespace quv::app
