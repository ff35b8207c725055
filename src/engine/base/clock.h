// The injectable clock: wall time, monotonic time and cancellable sleeps. Code that waits for a
// time-out, a poll or a back-off takes a Clock so tests can drive time by hand.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <vector>

namespace quv {

using WallTime = std::chrono::system_clock::time_point;
using MonoTime = std::chrono::steady_clock::time_point;
using Duration = std::chrono::nanoseconds;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual WallTime now() const = 0;
  virtual MonoTime monotonic() const = 0;
  // Sleeps for `d`; returns false at once when `stop` is requested (before or during the sleep).
  virtual bool sleepFor(Duration d, std::stop_token stop) = 0;

  // The real clock, shared process-wide.
  static Clock& system();
};

class SystemClock final : public Clock {
 public:
  WallTime now() const override { return std::chrono::system_clock::now(); }
  MonoTime monotonic() const override { return std::chrono::steady_clock::now(); }
  bool sleepFor(Duration d, std::stop_token stop) override;
};

// A clock for tests: time moves only by `advance`, or by sleeps, which move it forward at once
// (a sleep of 30 s returns immediately with the clock 30 s later). Thread-safe.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(WallTime start = WallTime{std::chrono::seconds{1'800'000'000}});
  WallTime now() const override;
  MonoTime monotonic() const override;
  bool sleepFor(Duration d, std::stop_token stop) override;
  void advance(Duration d);
  // The sleeps requested so far, in order (back-off tests read them).
  std::vector<Duration> sleeps() const;

 private:
  mutable std::mutex lock;
  WallTime wall_;
  MonoTime mono_;
  std::vector<Duration> sleeps_;
};

// Sleeps on the real clock; false when `stop` was requested. Never use std::this_thread::sleep_for.
bool sleepFor(Duration d, std::stop_token stop);

}  // namespace quv
