/*
 * Real sleeps wait on a condition variable private to the call, so a stop request can cut them
 * short. The manual clock keeps its two times and its record of sleeps under one mutex and uses
 * one condition variable in both directions: sleepers wait on it for time to move, while advance()
 * and waitForSleeps() wait on it for sleepers to arrive or leave. A change that such a waiter
 * tests must therefore be followed by a notify.
 */
#include "engine/base/clock.h"

#include <algorithm>
#include <cmath>

namespace quv {

Duration durationFromSeconds(double seconds) {
  // Written as a negated test because NaN fails every comparison; `seconds <= 0` would let it
  // through to the cast.
  if (!(seconds > 0)) return Duration::zero();
  constexpr double longest = std::chrono::duration<double>(longestSleep).count();
  // Must come before the cast, which is undefined for a value the nanosecond count can't hold;
  // infinity ends here too.
  if (seconds >= longest) return longestSleep;
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

bool sleepFor(Duration d, std::stop_token stop) {
  if (stop.stop_requested()) return false;
  if (d <= Duration::zero()) return true;
  // The cap keeps the addition from overflowing the time point.
  return sleepUntil(std::chrono::steady_clock::now() + std::min(d, longestSleep), std::move(stop));
}

bool sleepUntil(MonoTime deadline, std::stop_token stop) {
  if (stop.stop_requested()) return false;
  if (deadline <= std::chrono::steady_clock::now()) return true;
  std::mutex m;
  std::condition_variable_any wake;
  std::unique_lock g(m);
  // Nothing ever notifies `wake`: only the deadline or a stop request ends the wait.
  wake.wait_until(g, stop, deadline, [] { return false; });
  return !stop.stop_requested();
}

bool Clock::sleepUntil(MonoTime deadline, std::stop_token stop) {
  return sleepFor(std::max(deadline - monotonic(), Duration::zero()), std::move(stop));
}

Clock& Clock::system() {
  // Never destroyed: threads that outlive static destruction (the shared timer) still read it.
  static SystemClock* clock = new SystemClock;
  return *clock;
}

std::shared_ptr<Clock> Clock::systemShared() {
  // Shares no ownership: the system clock lives as long as the process.
  return std::shared_ptr<Clock>(std::shared_ptr<void>(), &system());
}

bool SystemClock::sleepFor(Duration d, std::stop_token stop) { return quv::sleepFor(d, std::move(stop)); }

bool SystemClock::sleepUntil(MonoTime deadline, std::stop_token stop) {
  return quv::sleepUntil(deadline, std::move(stop));
}

ManualClock::ManualClock(Sleeps sleeps, WallTime start)
    : kind_(sleeps), wall_(start), mono_(MonoTime{} + std::chrono::hours(1000)), start_(mono_) {}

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
  std::unique_lock g(lock);
  // Records the length as asked, even a negative one; only the wait itself is clamped.
  sleeps_.push_back(d);
  const Duration length = std::clamp(d, Duration::zero(), longestSleep);
  return sleepLocked(g, length, mono_ + length, stop);
}

bool ManualClock::sleepUntil(MonoTime deadline, std::stop_token stop) {
  if (stop.stop_requested()) return false;
  std::unique_lock g(lock);
  // The end is fixed before the lock was taken, so time that moved meanwhile counts towards it.
  const Duration length = std::clamp(deadline - mono_, Duration::zero(), longestSleep);
  sleeps_.push_back(length);
  return sleepLocked(g, length, mono_ + length, stop);
}

bool ManualClock::sleepLocked(std::unique_lock<std::mutex>& g, Duration length, MonoTime end, std::stop_token& stop) {
  if (kind_ == Sleeps::pass) {
    wall_ += std::chrono::duration_cast<WallTime::duration>(length);
    mono_ += length;
    changed_.notify_all();
    return true;
  }
  const auto mine = waiting_.insert(end);
  changed_.notify_all();
  // The wait releases the lock, which lets advance() move time meanwhile. An `end` already reached
  // returns without blocking.
  const bool due = changed_.wait(g, stop, [&] { return mono_ >= end; });
  // Erases by iterator, so another sleep with the same end keeps its entry.
  waiting_.erase(mine);
  changed_.notify_all();
  return due && !stop.stop_requested();
}

int ManualClock::advance(Duration d) {
  std::unique_lock g(lock);
  if (d > Duration::zero()) {
    wall_ += std::chrono::duration_cast<WallTime::duration>(d);
    mono_ += d;
  }
  // An end equal to the new time counts as due: with sleeps ending in 5 s and 10 s, advancing 5 s
  // gives 1.
  const int due = static_cast<int>(std::distance(waiting_.begin(), waiting_.upper_bound(mono_)));
  changed_.notify_all();
  // The sleeps that came due leave `waiting_` as they return.
  changed_.wait(g, [&] { return waiting_.empty() || *waiting_.begin() > mono_; });
  return due;
}

Duration ManualClock::elapsed() const {
  std::lock_guard g(lock);
  return mono_ - start_;
}

std::vector<Duration> ManualClock::sleeps() const {
  std::lock_guard g(lock);
  return sleeps_;
}

std::uint64_t ManualClock::sleepCalls() const {
  std::lock_guard g(lock);
  return sleeps_.size();
}

bool ManualClock::waitForSleeps(std::uint64_t count, Duration limit) const {
  std::unique_lock g(lock);
  // Only `Sleeps::wait` fills `waiting_`, so with `Sleeps::pass` this runs to `limit` and gives
  // false.
  return changed_.wait_for(g, limit, [&] { return sleeps_.size() >= count && !waiting_.empty(); });
}

}  // namespace quv
