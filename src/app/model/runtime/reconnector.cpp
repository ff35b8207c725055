#include "app/model/runtime/reconnector.h"

#include <QtCore/QPointer>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/base/clock.h"
#include "engine/base/ids.h"

namespace quv::app {
namespace {

// Uniform in [0, 1) from the kernel's random source.
double systemUnit() {
  std::array<std::uint8_t, 8> bytes{};
  ids::randomBytes(bytes);
  std::uint64_t value = 0;
  std::memcpy(&value, bytes.data(), sizeof value);
  return static_cast<double>(value >> 11) * 0x1.0p-53;
}

}  // namespace

Reconnector::Reconnector(ConnectionEvents& events, MainTimers& timers, Calls calls, std::function<double()> random,
                         QObject* parent)
    : QObject(parent),
      events_(events),
      timers_(timers),
      calls_(std::move(calls)),
      machine_(true, random ? std::move(random) : std::function<double()>(&systemUnit)) {}

Reconnector::~Reconnector() { endListening(); }

void Reconnector::connectionLost() {
  QUV_REQUIRE_MAIN_THREAD();
  if (!machine_.enabled || machine_.phase != ReconnectMachine::Phase::idle) return;
  if (calls_.report) calls_.report(false);
  if (!listener_) {
    listener_ = events_.listen([self = QPointer<Reconnector>(this)](ReconnectEvent event) {
      if (self) self->feed(ReconnectInput::event(event));
    });
  }
  feed(ReconnectInput::disconnected());
}

void Reconnector::stop() {
  QUV_REQUIRE_MAIN_THREAD();
  feed(ReconnectInput::stop());
  work_.cancel();
  endListening();
  feed(ReconnectInput::signedIn());
}

void Reconnector::run(const std::vector<ReconnectEffect>& effects) {
  for (const auto& effect : effects) run(effect);
}

void Reconnector::run(const ReconnectEffect& effect) {
  using Plain = ReconnectEffect::Plain;
  if (const auto* wait = std::get_if<ReconnectEffect::ScheduleTimer>(&effect.value)) {
    timer_ = timers_.after(durationFromSeconds(std::max(wait->after, 0.0)), this,
                           [this] { feed(ReconnectInput::timerFired()); });
    return;
  }
  switch (std::get<Plain>(effect.value)) {
    case Plain::attempt:
      attempting(work_.begin());
      return;
    case Plain::cancelTimer:
      timer_.stop();
      return;
    case Plain::refreshToken:
      refreshing(work_.begin());
      return;
    case Plain::showSignIn:
      endListening();
      if (calls_.signInNeeded) calls_.signInNeeded();
      return;
  }
}

QCoro::Task<> Reconnector::attempting(FlowGate::Ticket ticket) {
  QPointer self(this);
  ReconnectAttemptResult result = ReconnectAttemptResult::failed;
  if (calls_.attempt) result = co_await calls_.attempt(ticket.stop);
  if (!self || !work_.current(ticket)) co_return;
  finished(result);
}

QCoro::Task<> Reconnector::refreshing(FlowGate::Ticket ticket) {
  QPointer self(this);
  bool renewed = false;
  if (calls_.refreshToken) renewed = co_await calls_.refreshToken(ticket.stop);
  if (!self || !work_.current(ticket)) co_return;
  // Other connections that wait for their back-off try at once with the new token.
  if (renewed) events_.broadcast(ReconnectEvent::tokenRenewed);
  if (!self || !work_.current(ticket)) co_return;
  feed(ReconnectInput::refreshFinished(renewed));
}

void Reconnector::finished(ReconnectAttemptResult result) {
  feed(ReconnectInput::attemptFinished(result));
  if (result == ReconnectAttemptResult::success) {
    endListening();
    if (calls_.report) calls_.report(true);
  }
}

void Reconnector::endListening() {
  if (!listener_) return;
  events_.remove(*listener_);
  listener_.reset();
}

}  // namespace quv::app
