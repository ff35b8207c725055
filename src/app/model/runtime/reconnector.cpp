/*
 * Carries out the reconnect machine's decisions and feeds the outcomes back to it. Each input goes
 * through feed(), and run() turns the resulting effects into a timer, a coroutine or a call to the
 * owner; the timer or coroutine later feeds the next input. Work is numbered by work_, so an
 * answer from superseded work is dropped after its await.
 */
#include "app/model/runtime/reconnector.h"

#include <QtCore/QPointer>

#include <algorithm>
#include <chrono>
#include <utility>
#include <variant>

#include "app/model/runtime/main_thread.h"

namespace quv::app {

Reconnector::Reconnector(ConnectionEvents& events, MainTimers& timers, std::function<double()> random, Calls calls,
                         QObject* parent)
    : QObject(parent), events_(events), timers_(timers), calls_(std::move(calls)),
      machine_(true, std::move(random)) {}

Reconnector::~Reconnector() {
  cancelWork();
  endListening();
}

void Reconnector::connectionLost() {
  QUV_REQUIRE_MAIN_THREAD();
  if (!machine_.enabled || machine_.phase != ReconnectMachine::Phase::idle) return;
  if (calls_.report) calls_.report(false);
  if (!listener_) {
    QPointer self(this);
    listener_ = events_.listen([self](ReconnectEvent event) {
      if (self) self->feed(ReconnectInput::event(event));
    });
  }
  feed(ReconnectInput::disconnected());
}

void Reconnector::stop() {
  QUV_REQUIRE_MAIN_THREAD();
  // The cycle is ended and its work and listener dropped before signedIn goes in; connectionLost()
  // needs the machine enabled and idle again.
  feed(ReconnectInput::stop());
  cancelWork();
  endListening();
  feed(ReconnectInput::signedIn());
}

void Reconnector::feed(const ReconnectInput& input) { run(machine_.handle(input)); }

void Reconnector::run(const std::vector<ReconnectEffect>& effects) {
  for (const ReconnectEffect& effect : effects) {
    if (const auto* wait = std::get_if<ReconnectEffect::ScheduleTimer>(&effect.value)) {
      // The machine's wait is in seconds: 1.5 becomes 1,500,000,000 ns, and a negative wait
      // becomes 0.
      const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(
          std::chrono::duration<double>(std::max(wait->after, 0.0)));
      // Assigning to timer_ stops the wait it held, so at most one is pending.
      timer_ = timers_.after(delay, this, [this] { feed(ReconnectInput::timerFired()); });
      continue;
    }
    switch (std::get<ReconnectEffect::Plain>(effect.value)) {
      case ReconnectEffect::Plain::attempt:
        startWork(false);
        break;
      case ReconnectEffect::Plain::refreshToken:
        startWork(true);
        break;
      case ReconnectEffect::Plain::cancelTimer:
        timer_.stop();
        break;
      case ReconnectEffect::Plain::showSignIn:
        endListening();
        if (calls_.signInNeeded) calls_.signInNeeded();
        break;
    }
  }
}

void Reconnector::startWork(bool refresh) {
  cancelWork();
  // Read after cancelWork() has raised it: if work_ was 4, this task is 5, and a later start makes
  // it 6, so task 5 gives up.
  const std::uint64_t work = work_;
  std::stop_token stop = workStop_.get_token();
  // The task starts in a later turn, so the effects of this step are all run before its answer is fed.
  QPointer self(this);
  postToMain(this, [self, work, stop, refresh] {
    if (!self || self->work_ != work) return;
    if (refresh) {
      self->refreshTask(work, stop);
    } else {
      self->attemptTask(work, stop);
    }
  });
}

QCoro::Task<> Reconnector::attemptTask(std::uint64_t work, std::stop_token stop) {
  // The object may be destroyed while the coroutine is suspended, so `self` is tested before any
  // member is read.
  QPointer self(this);
  ReconnectAttemptResult result = ReconnectAttemptResult::success;
  // Without an `attempt` call the result stays success.
  if (calls_.attempt) result = co_await calls_.attempt(stop);
  if (!self || work_ != work) co_return;
  feed(ReconnectInput::attemptFinished(result));
  if (result == ReconnectAttemptResult::success) {
    endListening();
    if (calls_.report) calls_.report(true);
  }
}

QCoro::Task<> Reconnector::refreshTask(std::uint64_t work, std::stop_token stop) {
  QPointer self(this);
  bool renewed = false;
  if (calls_.refreshToken) renewed = co_await calls_.refreshToken(stop);
  if (!self || work_ != work) co_return;
  if (renewed) events_.broadcast(ReconnectEvent::tokenRenewed);
  // Checked again because listeners run by the broadcast may stop or destroy this reconnector, or
  // start other work.
  if (!self || work_ != work) co_return;
  feed(ReconnectInput::refreshFinished(renewed));
}

void Reconnector::cancelWork() {
  // The new number drops late answers even when the owner's coroutine ignores its stop token. A
  // stop source can't be reset once stopped, so the next work gets a fresh one.
  ++work_;
  workStop_.request_stop();
  workStop_ = std::stop_source();
}

void Reconnector::endListening() {
  if (!listener_) return;
  events_.remove(*listener_);
  listener_.reset();
}

}  // namespace quv::app
