#include "app/model/runtime/connection_status.h"

#include <QtCore/QPointer>

#include <utility>
#include <vector>

#include "app/model/runtime/main_thread.h"
#include "engine/base/clock.h"

namespace quv::app {
namespace {

// Past the moment the badge changes, so the redraw never lands just before it.
constexpr double redrawMargin = 0.02;  // seconds

}  // namespace

ConnectionStatus::ConnectionStatus(ConnectionEvents& events, MainTimers& timers, QObject* parent)
    : QObject(parent), timers_(timers) {
  events.setOnOfflineChange([self = QPointer<ConnectionStatus>(this)](bool offline) {
    if (!self) return;
    self->display_.setNetworkOffline(offline);
    self->refresh();
  });
}

void ConnectionStatus::set(std::string_view name, bool connected) {
  QUV_REQUIRE_MAIN_THREAD();
  const bool wasEmpty = lost_.empty();
  if (connected) {
    if (const auto found = lost_.find(name); found != lost_.end()) lost_.erase(found);
  } else {
    lost_.emplace(name);
  }
  const WallTime now = timers_.clock().now();
  if (!wasEmpty && lost_.empty()) display_.restored(now);
  if (wasEmpty && !lost_.empty()) display_.lost(now);
  refresh();
}

void ConnectionStatus::clear(std::string_view prefix) {
  std::vector<std::string> names;
  for (const auto& name : lost_) {
    if (name.starts_with(prefix)) names.push_back(name);
  }
  for (const auto& name : names) set(name, true);
}

void ConnectionStatus::refresh() {
  const WallTime now = timers_.clock().now();
  const ConnectionBadge badge = display_.badge(now);
  redraw_.stop();
  if (const auto left = display_.nextChange(now)) {
    redraw_ = timers_.after(durationFromSeconds(*left + redrawMargin), this, [this] { refresh(); });
  }
  if (badge != badge_) {
    badge_ = badge;
    emit badgeChanged(badge);
  }
}

}  // namespace quv::app
