#include "app/model/runtime/connection_events.h"

#include <utility>
#include <vector>

#include "app/model/runtime/main_thread.h"

namespace quv::app {

ConnectionEvents::ConnectionEvents(Reachability& network, Power& power, Focus& focus, QObject* parent)
    : QObject(parent), network_(network), power_(power), focus_(focus) {}

void ConnectionEvents::startIfNeeded() {
  QUV_REQUIRE_MAIN_THREAD();
  if (started_) return;
  started_ = true;
  connect(&network_, &Reachability::reachableChanged, this, [this](bool reachable) { pathChanged(!reachable); });
  connect(&focus_, &Focus::activeChanged, this, [this](bool active) {
    if (active) broadcast(ReconnectEvent::appBecameActive);
  });
  connect(&power_, &Power::woke, this, [this] { broadcast(ReconnectEvent::wokeFromSleep); });
  pathChanged(!network_.reachable());
}

ConnectionEvents::Key ConnectionEvents::listen(Handler handler) {
  startIfNeeded();
  const Key key = nextKey_++;
  handlers_.emplace(key, std::move(handler));
  return key;
}

void ConnectionEvents::remove(Key key) {
  QUV_REQUIRE_MAIN_THREAD();
  handlers_.erase(key);
}

void ConnectionEvents::broadcast(ReconnectEvent event) {
  QUV_REQUIRE_MAIN_THREAD();
  std::vector<Handler> copy;
  copy.reserve(handlers_.size());
  for (const auto& [key, handler] : handlers_) copy.push_back(handler);
  for (const auto& handler : copy) handler(event);
}

void ConnectionEvents::pathChanged(bool offline) {
  const bool changed = isOffline_ != offline;
  isOffline_ = offline;
  if (changed && onOfflineChange_) {
    auto told = onOfflineChange_;  // the handler may replace the slot
    told(offline);
  }
  if (!offline && wasOffline_) broadcast(ReconnectEvent::networkRestored);
  wasOffline_ = offline;
}

}  // namespace quv::app
