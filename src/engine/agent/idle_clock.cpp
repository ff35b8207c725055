/*
 * Provides a clock that reads steady time and one that moves only by hand. In the manual clock,
 * sleepers, movers and waitForSleeps share one mutex and one condition variable, so each change of
 * time or of the sleepers is followed by notify_all.
 */
#include "engine/agent/idle_clock.h"

#include <chrono>
#include <cmath>

#include "engine/base/clock.h"

namespace quv {

double SystemIdleClock::now() const {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count()) / 1e9;
}

bool SystemIdleClock::sleep(double seconds, std::stop_token stop) {
  // The negated comparison also turns NaN into 0.
  if (!(seconds > 0)) seconds = 0;
  // The cap keeps the product at 1e18 nanoseconds, which fits in an int64.
  seconds = std::min(seconds, 1e9);
  return sleepFor(std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9)), std::move(stop));
}

double ManualIdleClock::now() const {
  std::lock_guard g(lock);
  return now_;
}

bool ManualIdleClock::sleep(double seconds, std::stop_token stop) {
  if (stop.stop_requested()) return false;
  std::unique_lock g(lock);
  const double end = now_ + (seconds > 0 ? seconds : 0);
  ++calls_;
  ++sleeping_;
  // Two sleeps may share an end time; the iterator lets each remove just its own entry.
  const auto mine = ends_.insert(end);
  changed.notify_all();
  const bool woke = changed.wait(g, stop, [&] { return now_ >= end; });
  ends_.erase(mine);
  --sleeping_;
  changed.notify_all();
  return woke && !stop.stop_requested();
}

int ManualIdleClock::advance(double seconds) {
  double target = 0;
  {
    std::lock_guard g(lock);
    target = now_ + seconds;
  }
  // set locks the same non-recursive mutex, so the guard above must be gone by now.
  return set(target);
}

int ManualIdleClock::set(double time) {
  int due = 0;
  {
    std::lock_guard g(lock);
    now_ = time;
    for (double end : ends_) due += end <= time ? 1 : 0;
  }
  changed.notify_all();
  return due;
}

std::uint64_t ManualIdleClock::sleepCalls() const {
  std::lock_guard g(lock);
  return calls_;
}

bool ManualIdleClock::waitForSleeps(std::uint64_t count, double realSeconds) const {
  std::unique_lock g(lock);
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<std::int64_t>(realSeconds * 1000));
  return changed.wait_until(g, deadline, [&] { return calls_ >= count && sleeping_ > 0; });
}

}  // namespace quv
