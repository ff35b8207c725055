#include "engine/base/clock.h"

#include <algorithm>

namespace quv {

namespace {
// A bound far beyond any real wait that keeps `now + d` from overflowing the clock's range.
constexpr Duration kLongestSleep = std::chrono::hours(24 * 365 * 100);
}  // namespace

bool sleepFor(Duration d, std::stop_token stop) {
  if (stop.stop_requested()) return false;
  if (d <= Duration::zero()) return true;
  const auto deadline = std::chrono::steady_clock::now() + std::min(d, kLongestSleep);
  std::mutex m;
  std::condition_variable_any wake;
  std::unique_lock g(m);
  // Nothing ever notifies `wake`: only the deadline or a stop request ends the wait.
  wake.wait_until(g, stop, deadline, [] { return false; });
  return !stop.stop_requested();
}

Clock& Clock::system() {
  static SystemClock clock;
  return clock;
}

bool SystemClock::sleepFor(Duration d, std::stop_token stop) { return quv::sleepFor(d, std::move(stop)); }

ManualClock::ManualClock(WallTime start)
    : wall_(start), mono_(MonoTime{} + std::chrono::hours(1000)) {}

WallTime ManualClock::now() const {
  std::lock_guard g(lock);
  return wall_;
}

MonoTime ManualClock::monotonic() const {
  std::lock_guard g(lock);
  return mono_;
}

bool ManualClock::sleepFor(Duration d, std::stop_token stop) {
  if (stop.stop_requested()) return false;
  std::lock_guard g(lock);
  sleeps_.push_back(d);
  if (d > Duration::zero()) {
    wall_ += std::chrono::duration_cast<WallTime::duration>(d);
    mono_ += std::chrono::duration_cast<MonoTime::duration>(d);
  }
  return true;
}

void ManualClock::advance(Duration d) {
  std::lock_guard g(lock);
  wall_ += std::chrono::duration_cast<WallTime::duration>(d);
  mono_ += std::chrono::duration_cast<MonoTime::duration>(d);
}

std::vector<Duration> ManualClock::sleeps() const {
  std::lock_guard g(lock);
  return sleeps_;
}

}  // namespace quv
