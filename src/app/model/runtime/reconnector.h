// Reconnector: retries one outside connection after its owner reports it lost. It drives the shared reconnect
// machine with main-thread timers and tasks: it attempts at once, waits with back-off after each failure,
// tries once to renew the access token when the server refuses, and asks for a new sign-in when that does not
// help. While a cycle runs it listens to the connectivity events, any of which ends a wait at once. Main
// thread only.
#pragma once

#include <QtCore/QObject>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

#include "app/model/runtime/connection_events.h"
#include "app/model/runtime/flow_gate.h"
#include "app/model/runtime/main_timers.h"
#include "core/remote/reconnect_machine.h"

namespace quv::app {

class Reconnector final : public QObject {
  Q_OBJECT
 public:
  // What the owner does for the reconnector. These are plain functions: `attempt` and `refreshToken` return
  // the task of one of the owner's named member coroutines (never a lambda coroutine), which should give up
  // when the stop token fires. Owners capture themselves by QPointer.
  struct Calls {
    // One try to re-establish the connection.
    std::function<QCoro::Task<ReconnectAttemptResult>(std::stop_token)> attempt;
    // Renews the access token; true when it worked. None: it fails.
    std::function<QCoro::Task<bool>(std::stop_token)> refreshToken;
    // Asks the user to sign in again.
    std::function<void()> signInNeeded;
    // The connection is down (false) or back (true).
    std::function<void(bool connected)> report;
  };

  // `events` and `timers` must outlive the reconnector. `random` is the back-off's jitter source in [0, 1];
  // none: the system's random source.
  Reconnector(ConnectionEvents& events, MainTimers& timers, Calls calls, std::function<double()> random = {},
              QObject* parent = nullptr);
  ~Reconnector() override;

  // The owner's connection failed or dropped: starts a cycle unless one runs or the reconnector gave up
  // (asked for sign-in) and has not been stopped since.
  void connectionLost();
  // Ends the current cycle (a wait, an attempt or a token renewal, whose late answer is then dropped) and
  // leaves the reconnector idle and ready for the next loss.
  void stop();

  ReconnectMachine::Phase phase() const { return machine_.phase; }
  int failures() const { return machine_.failures; }
  bool enabled() const { return machine_.enabled; }
  bool listening() const { return listener_.has_value(); }

 private:
  void feed(const ReconnectInput& input) { run(machine_.handle(input)); }
  void run(const std::vector<ReconnectEffect>& effects);
  void run(const ReconnectEffect& effect);
  QCoro::Task<> attempting(FlowGate::Ticket ticket);
  QCoro::Task<> refreshing(FlowGate::Ticket ticket);
  void finished(ReconnectAttemptResult result);
  void endListening();

  ConnectionEvents& events_;
  MainTimers& timers_;
  const Calls calls_;
  ReconnectMachine machine_;
  MainTimer timer_;   // the back-off wait; stopping it means it never fires
  FlowGate work_;     // the attempt or token renewal; a new one or a stop drops the old one's answer
  std::optional<ConnectionEvents::Key> listener_;
};

}  // namespace quv::app
