/*
 * Turns signals from reachability, focus and power into reconnect events and passes them to the
 * registered handlers. A path change goes first to the single offline listener, and only a return
 * from offline is then broadcast.
 */
#include "app/model/runtime/connection_events.h"

#include <utility>
#include <vector>

#include "app/model/runtime/desktop_state.h"
#include "app/model/runtime/main_thread.h"

namespace quv::app {

ConnectionEvents::ConnectionEvents(Reachability* reachability, Focus* focus, Power* power, QObject* parent)
    : QObject(parent) {
  if (reachability != nullptr) {
    // Both flags start from the current state, so a first report that matches it counts as neither
    // a change nor a restoration.
    offline_ = wasOffline_ = !reachability->reachable();
    connect(reachability, &Reachability::reachableChanged, this, [this](bool reachable) { pathChanged(!reachable); });
  }
  if (focus != nullptr) {
    connect(focus, &Focus::activeChanged, this, [this](bool active) {
      if (active) broadcast(ReconnectEvent::appBecameActive);
    });
  }
  if (power != nullptr) {
    connect(power, &Power::woke, this, [this] { broadcast(ReconnectEvent::wokeFromSleep); });
  }
}

ConnectionEvents::Id ConnectionEvents::listen(Handler handler) {
  QUV_REQUIRE_MAIN_THREAD();
  // Ids start at 1 and only grow, so the map's key order is the registration order.
  const Id id = ++next_;
  handlers_.emplace(id, std::move(handler));
  return id;
}

void ConnectionEvents::remove(Id id) {
  QUV_REQUIRE_MAIN_THREAD();
  handlers_.erase(id);
}

void ConnectionEvents::broadcast(ReconnectEvent event) {
  QUV_REQUIRE_MAIN_THREAD();
  // Iterating a copy lets handlers edit the map; one added during this round waits for the next
  // broadcast.
  std::vector<std::pair<Id, Handler>> now(handlers_.begin(), handlers_.end());
  for (auto& [id, handler] : now) {
    // A handler removed by an earlier one in this round is not called.
    if (handlers_.contains(id)) handler(event);
  }
}

void ConnectionEvents::pathChanged(bool offline) {
  QUV_REQUIRE_MAIN_THREAD();
  const bool changed = offline != offline_;
  offline_ = offline;
  if (changed && onOfflineChange_) onOfflineChange_(offline);
  const bool restored = !offline && wasOffline_;
  wasOffline_ = offline;
  if (restored) broadcast(ReconnectEvent::networkRestored);
}

}  // namespace quv::app
