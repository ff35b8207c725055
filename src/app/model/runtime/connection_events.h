// ConnectionEvents: where the model's reconnecting connections learn that trying again may now work: the
// network coming back, the app becoming active, the machine waking, another connection's renewed access
// token. Fed by the environment's reachability, focus and power; one per model. Also tells the current
// offline state and one listener of its changes. Main thread only.
#pragma once

#include <QtCore/QObject>

#include <cstdint>
#include <functional>
#include <map>

#include "core/remote/reconnect_machine.h"

namespace quv::app {

class Focus;
class Power;
class Reachability;

class ConnectionEvents final : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<void(ReconnectEvent)>;
  using Id = std::uint64_t;

  // Any source may be missing; the events it would raise then never come.
  ConnectionEvents(Reachability* reachability, Focus* focus, Power* power, QObject* parent = nullptr);

  // Registers a handler; remove(id) takes it out again.
  Id listen(Handler handler);
  void remove(Id id);
  bool listening(Id id) const { return handlers_.contains(id); }
  // Calls every handler registered now, in registration order; a handler may add or remove handlers.
  void broadcast(ReconnectEvent event);

  bool isOffline() const { return offline_; }
  // The one listener of offline changes; a later one replaces it.
  void setOnOfflineChange(std::function<void(bool)> listener) { onOfflineChange_ = std::move(listener); }
  // The network path changed: offline or not.
  void pathChanged(bool offline);

 private:
  std::map<Id, Handler> handlers_;
  Id next_ = 0;
  bool offline_ = false;
  bool wasOffline_ = false;
  std::function<void(bool)> onOfflineChange_;
};

}  // namespace quv::app
