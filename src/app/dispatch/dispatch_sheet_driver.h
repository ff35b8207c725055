// DispatchSheetDriver: what the dispatch sheets share beside their forms. It reruns the sheet's load each time
// the app becomes active; after a load failure other than "no dispatch server" or "too long" it makes one
// reconnector, kept for the sheet's life, that reruns the load with back-off until one leaves no failure; it
// counts the sheet's running operations (loads, reads, sends), so that a load ending during a send does not
// free the buttons; and it holds the stop source of every call the sheet makes. Closing stops all of it: the
// reconnector, the activation reloads and the calls in flight. The sheet's first showing runs its first
// load. Main thread only.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>

#include "app/model/app_model.h"
#include "app/model/dispatch/dispatch_model.h"
#include "app/model/runtime/on_worker.h"
#include "app/model/runtime/connection_events.h"
#include "app/model/runtime/main_timers.h"
#include "app/model/runtime/reconnector.h"
#include "engine/dispatch/dispatch_error.h"

namespace quv::app {

// What a dispatch sheet may be given in place of the app's own: tests and screenshots fix time and chance.
struct DispatchSheetOptions {
  MainTimers* timers = nullptr;    // the retry waits; none: the model's
  std::function<double()> random;  // the back-off's jitter in [0, 1]; none: the system's random source
  std::string timeZone;            // an IANA zone id for the shown times; empty: the system's
};

class DispatchSheetDriver final : public QObject {
  Q_OBJECT
 public:
  // Runs the sheet's load (a named member coroutine of the sheet); true when it left no failure.
  using Load = std::function<QCoro::Task<bool>()>;

  // One running operation; the count goes down when it goes.
  class Running {
   public:
    explicit Running(DispatchSheetDriver* driver);
    Running(Running&& other) noexcept : driver_(std::exchange(other.driver_, nullptr)) {}
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    Running& operator=(Running&&) = delete;
    ~Running();

   private:
    QPointer<DispatchSheetDriver> driver_;
  };

  DispatchSheetDriver(AppModel& model, DispatchSheetOptions options, QObject* parent = nullptr);
  ~DispatchSheetDriver() override;

  // The dispatch topic of the model; none when the model has no dispatch side.
  DispatchModel* dispatch() const { return dispatch_; }
  AppModel& model() const { return model_; }
  const std::string& timeZone() const { return timeZone_; }

  // Starts following the app's activation, each of which runs `load`; the retries run it too. The first
  // showing of `sheet` runs the first load.
  void start(QWidget* sheet, Load load);
  // A load failed: retried unless it is `noServer` or `tooLong`, or a retry chain runs already.
  void loadFailed(const DispatchFailure& failure);
  static bool retryable(const DispatchFailure& failure);

  Running begin() { return Running(this); }

  // Runs `fn(tools, scope)` on a worker with the selected session's dispatch tools, under the sheet's stop
  // token. Nothing when the sheet closed or went meanwhile (the caller then returns at once); else what `fn`
  // gave, or why there are no tools. Callers pass a named lambda, moved, that captures locals only.
  template <class Fn>
  QCoro::Task<std::optional<std::invoke_result_t<Fn&, const DispatchTools&, const MCPCallScope&>>> call(Fn fn);
  bool busy() const { return running_ > 0; }

  // Stopped when the sheet closes; every call the sheet makes carries it.
  std::stop_token stopToken() const { return stop_.get_token(); }
  bool closed() const { return closed_; }
  // Stops the reconnector, the activation reloads and every call in flight. Idempotent.
  void close();

  // The reconnector, once a retryable failure made it.
  const Reconnector* reconnector() const { return reconnector_; }
  // How many loads ran so far (shown, activations and retries alike).
  int loads() const { return loads_; }
  void countLoad() {
    ++loads_;
    emit loadStarted();
  }

 signals:
  void loadStarted();
  // The count of running operations went from or to zero.
  void busyChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCoro::Task<ReconnectAttemptResult> retry(std::stop_token stop);
  void changeRunning(int by);

  AppModel& model_;
  DispatchModel* dispatch_;
  DispatchSheetOptions options_;
  std::string timeZone_;
  Load load_;
  std::optional<ConnectionEvents::Key> listener_;
  Reconnector* reconnector_ = nullptr;
  std::stop_source stop_;
  QPointer<QWidget> sheet_;
  bool shown_ = false;
  bool closed_ = false;
  int running_ = 0;
  int loads_ = 0;
};

template <class Fn>
QCoro::Task<std::optional<std::invoke_result_t<Fn&, const DispatchTools&, const MCPCallScope&>>>
DispatchSheetDriver::call(Fn fn) {
  using Result = std::invoke_result_t<Fn&, const DispatchTools&, const MCPCallScope&>;
  QPointer self(this);
  if (!dispatch_ || closed_) co_return std::nullopt;
  auto tools = dispatch_->dispatchTools();
  if (!tools) co_return Result(std::unexpected(std::move(tools.error())));
  const std::string caller = (*dispatch_->dispatchSession)->id;
  // The parameter goes through a local first: a lambda inside a coroutine that captures a parameter may reach
  // the caller's object rather than the frame's with this compiler.
  Fn local = std::move(fn);
  auto work = [tools = std::move(*tools), caller, run = std::move(local)](std::stop_token stop) mutable {
    return run(tools, MCPCallScope{caller, stop});
  };
  auto ran = co_await onWorker(*model_.env().workers, this, std::move(work), stopToken());
  if (!ran || closed_ || !self) co_return std::nullopt;
  co_return std::move(*ran);
}

}  // namespace quv::app
