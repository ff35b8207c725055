// ConnectionEvents: the process's connectivity events (the network came back, the app became active, the
// machine woke, an access token was renewed), handed to every registered handler, and whether the network is
// offline now. Its sources are the desktop state of the environment; it starts following them the first time
// anything listens, and until then the network counts as online. Main thread only.
#pragma once

#include <QtCore/QObject>

#include <cstdint>
#include <functional>
#include <map>

#include "app/model/runtime/desktop_state.h"
#include "core/remote/reconnect_machine.h"

namespace quv::app {

class ConnectionEvents final : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<void(ReconnectEvent)>;
  // A handler's key: keys grow, and handlers are called in the order of their keys.
  using Key = std::uint64_t;

  // The sources must outlive this object.
  ConnectionEvents(Reachability& network, Power& power, Focus& focus, QObject* parent = nullptr);

  // Starts following the sources the first time; does nothing later. The network's state now counts as its
  // first path update.
  void startIfNeeded();
  bool started() const { return started_; }

  // Starts the sources if needed and registers `handler`.
  Key listen(Handler handler);
  // Removes a handler; unknown keys are ignored. Allowed while a broadcast runs.
  void remove(Key key);
  bool listens(Key key) const { return handlers_.contains(key); }
  std::size_t handlerCount() const { return handlers_.size(); }

  // Calls every handler registered when the broadcast starts, once each, even one removed meanwhile; handlers
  // added meanwhile hear the next broadcast.
  void broadcast(ReconnectEvent event);

  bool isOffline() const { return isOffline_; }
  // The one slot told when isOffline changes; setting it replaces the previous handler.
  void setOnOfflineChange(std::function<void(bool)> handler) { onOfflineChange_ = std::move(handler); }

 private:
  void pathChanged(bool offline);

  Reachability& network_;
  Power& power_;
  Focus& focus_;
  std::map<Key, Handler> handlers_;
  Key nextKey_ = 1;
  bool wasOffline_ = false;
  bool started_ = false;
  bool isOffline_ = false;
  std::function<void(bool)> onOfflineChange_;
};

}  // namespace quv::app
