// Reconnector: retries one lost connection with back-off. It drives the core's reconnect machine with
// timers on the injected clock and main-thread tasks: an attempt, one token renewal after a refusal, a
// request to sign in again when that does not help, and up/down reports to its owner. While a cycle runs
// it listens to the connection events, which cut a wait short. Main thread only.
#pragma once

#include <QtCore/QObject>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

#include "app/model/runtime/connection_events.h"
#include "app/model/runtime/main_timers.h"
#include "core/remote/reconnect_machine.h"

namespace quv::app {

class Reconnector final : public QObject {
  Q_OBJECT
 public:
  // The owner's operations. `attempt` and `refreshToken` call the owner's member coroutines (never a
  // lambda coroutine); the token is stopped when the cycle is stopped.
  struct Calls {
    std::function<QCoro::Task<ReconnectAttemptResult>(std::stop_token)> attempt;
    // Renews the access token; true when it worked. None: renewal always fails.
    std::function<QCoro::Task<bool>(std::stop_token)> refreshToken;
    std::function<void()> signInNeeded;
    // Down (false) when a cycle starts, up (true) when an attempt succeeds.
    std::function<void(bool)> report;
  };

  // `random` gives the jitter's unit in [0, 1] (0.5: the back-off steps exactly).
  Reconnector(ConnectionEvents& events, MainTimers& timers, std::function<double()> random, Calls calls,
              QObject* parent = nullptr);
  ~Reconnector() override;

  // The owner's connection failed: starts a cycle unless one runs or the reconnector is disabled.
  void connectionLost();
  // Ends the running cycle (wait, attempt or renewal; a late answer is dropped) and leaves the reconnector
  // enabled and idle.
  void stop();

  const ReconnectMachine& machine() const { return machine_; }
  bool listening() const { return listener_.has_value(); }

 private:
  void feed(const ReconnectInput& input);
  void run(const std::vector<ReconnectEffect>& effects);
  void startWork(bool refresh);
  QCoro::Task<> attemptTask(std::uint64_t work, std::stop_token stop);
  QCoro::Task<> refreshTask(std::uint64_t work, std::stop_token stop);
  void cancelWork();
  void endListening();

  ConnectionEvents& events_;
  MainTimers& timers_;
  Calls calls_;
  ReconnectMachine machine_;
  MainTimer timer_;
  // The current work task's number; a task whose number is no longer current drops its answer.
  std::uint64_t work_ = 0;
  std::stop_source workStop_;
  std::optional<ConnectionEvents::Id> listener_;
};

}  // namespace quv::app
