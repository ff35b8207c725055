/*
 * Moves the reconnect phase on by one input and returns the effects for it. A drop starts an
 * attempt from idle, a failure leads to waiting, and the timer or an event starts the next attempt
 * from there. Results, timer firings and events that do not fit the current phase return no
 * effects, so late or repeated ones change nothing.
 */
#include "core/remote/reconnect_machine.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quv {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace

double ReconnectPolicy::delay(long long failures, double unit) {
  const long long last = static_cast<long long>(steps.size()) - 1;
  const long long index = std::clamp(failures - 1, 0LL, last);
  const double u = std::isnan(unit) ? 0.0 : std::clamp(unit, 0.0, 1.0);
  // A third failure uses step 4, giving 3.2 s for unit 0, 4 s for 0.5 and 4.8 s for 1. The jitter
  // applies after the step is chosen, so the last step of 30 can reach 36 s.
  return steps[static_cast<std::size_t>(index)] * (1 + jitter * (2 * u - 1));
}

ReconnectMachine::ReconnectMachine(bool enabled, std::function<double()> random)
    : enabled(enabled), random(std::move(random)) {}

void ReconnectMachine::reset() {
  phase = Phase::idle;
  failures = 0;
  refreshTried = false;
  enabled = false;
}

std::vector<ReconnectEffect> ReconnectMachine::handle(const ReconnectInput& input) {
  using E = ReconnectEffect;
  using In = ReconnectInput;
  return std::visit(
      Overloaded{
          [&](const In::AttemptFinished& finished) -> std::vector<E> {
            if (phase != Phase::attempting) return {};
            switch (finished.result) {
              case ReconnectAttemptResult::success:
                phase = Phase::idle;
                failures = 0;
                refreshTried = false;
                return {};
              case ReconnectAttemptResult::failed: {
                ++failures;
                phase = Phase::waiting;
                // Without a random source, 0.5 makes the jitter term zero and the wait equals the
                // step.
                const double unit = random ? random() : 0.5;
                return {E::scheduleTimer(ReconnectPolicy::delay(failures, unit))};
              }
              case ReconnectAttemptResult::unauthorized:
                if (!refreshTried) {
                  refreshTried = true;
                  phase = Phase::refreshing;
                  return {E::refreshToken()};
                }
                // The reset also clears enabled, so later drops are ignored until signedIn
                // arrives.
                reset();
                return {E::showSignIn()};
            }
            return {};
          },
          [&](const In::Event&) -> std::vector<E> {
            if (!enabled || phase != Phase::waiting) return {};
            phase = Phase::attempting;
            // The timer is cancelled first; left running, it could fire during a later wait and
            // cut that one short.
            return {E::cancelTimer(), E::attempt()};
          },
          [&](const In::RefreshFinished& refresh) -> std::vector<E> {
            if (phase != Phase::refreshing) return {};
            if (refresh.succeeded) {
              // refreshTried stays set, so another 401 before a success asks for sign-in instead
              // of refreshing again.
              phase = Phase::attempting;
              return {E::attempt()};
            }
            reset();
            return {E::showSignIn()};
          },
          [&](In::Plain plain) -> std::vector<E> {
            switch (plain) {
              case In::Plain::disconnected:
                if (!enabled || phase != Phase::idle) return {};
                phase = Phase::attempting;
                return {E::attempt()};
              case In::Plain::timerFired:
                if (phase != Phase::waiting) return {};
                phase = Phase::attempting;
                return {E::attempt()};
              case In::Plain::signedIn:
                enabled = true;
                return {};
              case In::Plain::stop: {
                // Read before the reset, which puts the phase back to idle.
                const bool wasWaiting = phase == Phase::waiting;
                reset();
                if (wasWaiting) return {E::cancelTimer()};
                return {};
              }
            }
            return {};
          },
      },
      input.value);
}

}  // namespace quv
