// ConnectionStatus: the joined state of the app's named connections ("account", "models", "mcp",
// "ollama.<wrapper>", "dispatch.<server>", "remote") as the one badge the window shows: nothing during
// short drops, a warning once an outage lasts, a brief "connected" after one ends. The badge is
// recomputed on a report, on an offline change and once when time alone changes it (a timer on the
// injected clock). Main thread only.
#pragma once

#include <QtCore/QObject>

#include <set>
#include <string>
#include <string_view>

#include "app/model/runtime/connection_events.h"
#include "app/model/runtime/main_timers.h"
#include "app/model/runtime/published.h"
#include "core/remote/connection_display.h"

namespace quv::app {

enum class ConnectionField { badge };

class ConnectionStatus final : public QObject {
  Q_OBJECT
 public:
  // Takes the events' offline slot.
  ConnectionStatus(ConnectionEvents& events, MainTimers& timers, QObject* parent = nullptr);

  Publisher publisher;
  Published<ConnectionBadge> badge{publisher, ConnectionField::badge, ConnectionBadge::hidden};

  // The connection is up (its name leaves the lost set) or down (it joins it).
  void set(std::string_view name, bool connected);
  // Marks up every lost connection whose name begins with `prefix`.
  void clear(std::string_view prefix);

  const std::set<std::string, std::less<>>& lost() const { return lost_; }
  const ConnectionDisplay& display() const { return display_; }

 private:
  void refresh();

  MainTimers& timers_;
  ConnectionDisplay display_;
  std::set<std::string, std::less<>> lost_;
  MainTimer redraw_;
};

}  // namespace quv::app
