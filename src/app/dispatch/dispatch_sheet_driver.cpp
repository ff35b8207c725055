/*
 * Decides when a sheet's load runs and tracks how many operations are running. start() stores the
 * load, which then runs on the sheet's first Show event, on each activation of the app and on the
 * reconnector's attempts. Sheets report failures through loadFailed(), and close() ends all these
 * triggers for good, because closed_ is never reset.
 */
#include "app/dispatch/dispatch_sheet_driver.h"

#include <QtCore/QEvent>
#include <QtCore/QTimeZone>

#include "app/model/dispatch/dispatch_model.h"

namespace quv::app {

DispatchSheetDriver::Running::Running(DispatchSheetDriver* driver) : driver_(driver) {
  if (driver_) driver_->changeRunning(+1);
}

DispatchSheetDriver::Running::~Running() {
  // The pointer is null after a move or once the driver is gone, so each count is given back at
  // most once and never to a dead driver.
  if (driver_) driver_->changeRunning(-1);
}

// dispatch_ is null when the topic is of another type. timeZone_ reads options_, not the
// moved-from parameter, which relies on options_ being declared first.
DispatchSheetDriver::DispatchSheetDriver(AppModel& model, DispatchSheetOptions options, QObject* parent)
    : QObject(parent), model_(model), dispatch_(dynamic_cast<DispatchModel*>(model.topics().dispatch.get())),
      options_(std::move(options)),
      timeZone_(options_.timeZone.empty() ? QTimeZone::systemTimeZoneId().toStdString() : options_.timeZone) {}

DispatchSheetDriver::~DispatchSheetDriver() { close(); }

// Calling it again replaces the load and the watched sheet, but the activation listener is
// registered only once.
void DispatchSheetDriver::start(QWidget* sheet, Load load) {
  load_ = std::move(load);
  if (sheet && sheet != sheet_) {
    if (sheet_) sheet_->removeEventFilter(this);
    sheet_ = sheet;
    sheet->installEventFilter(this);
  }
  if (closed_ || listener_) return;
  QPointer self(this);
  listener_ = model_.connectionEvents().listen([self](ReconnectEvent event) {
    if (self && !self->closed_ && event == ReconnectEvent::appBecameActive && self->load_) self->load_();
  });
}

bool DispatchSheetDriver::eventFilter(QObject* watched, QEvent* event) {
  // shown_ is set by the first Show event, so hiding and showing the sheet again does not reload.
  // The event is still passed on.
  if (watched == sheet_ && event->type() == QEvent::Show && !std::exchange(shown_, true) && !closed_ && load_) {
    load_();
  }
  return QObject::eventFilter(watched, event);
}

// A failure that holds no DispatchError is retried too.
bool DispatchSheetDriver::retryable(const DispatchFailure& failure) {
  const DispatchError* error = failure.dispatch();
  return !error || (error->kind != DispatchError::Kind::noServer && error->kind != DispatchError::Kind::tooLong);
}

void DispatchSheetDriver::loadFailed(const DispatchFailure& failure) {
  if (closed_ || !retryable(failure) || !load_) return;
  if (!reconnector_) {
    // The reconnector is this driver's child: it never outlives it.
    Reconnector::Calls calls;
    calls.attempt = [this](std::stop_token stop) { return retry(std::move(stop)); };
    MainTimers& timers = options_.timers ? *options_.timers : *model_.env().timers;
    reconnector_ = new Reconnector(model_.connectionEvents(), timers, std::move(calls), options_.random, this);
  }
  // Called for every retryable failure, also those of the reconnector's own attempts.
  reconnector_->connectionLost();
}

QCoro::Task<ReconnectAttemptResult> DispatchSheetDriver::retry(std::stop_token stop) {
  QPointer self(this);
  const bool ok = co_await load_();
  // After a stop the attempt counts as failed, even if the load itself succeeded.
  if (!self || stop.stop_requested()) co_return ReconnectAttemptResult::failed;
  co_return ok ? ReconnectAttemptResult::success : ReconnectAttemptResult::failed;
}

void DispatchSheetDriver::close() {
  if (closed_) return;
  // Set first, so that anything the next steps trigger already sees the driver as closed.
  closed_ = true;
  stop_.request_stop();
  if (reconnector_) reconnector_->stop();
  if (listener_) model_.connectionEvents().remove(*listener_);
  listener_.reset();
}

void DispatchSheetDriver::changeRunning(int by) {
  const bool was = running_ > 0;
  running_ += by;
  // Only a change from or to zero is announced. With a load and a send running, the first to end
  // takes the count from 2 to 1 silently and the second emits.
  if (was != (running_ > 0)) emit busyChanged();
}

}  // namespace quv::app
