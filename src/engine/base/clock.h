// The injectable clock: wall time, monotonic time and cancellable sleeps. Everything in the engine that
// reads the time or waits (time-outs, polls, back-offs, idle watches, timers) takes a Clock, so tests
// drive time by hand.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <vector>

namespace quv {

using WallTime = std::chrono::system_clock::time_point;
using MonoTime = std::chrono::steady_clock::time_point;
using Duration = std::chrono::nanoseconds;

// The longest wait the clocks take: far beyond any real one, and short enough that `now + d` stays in range.
inline constexpr Duration longestSleep = std::chrono::hours(24 * 365 * 100);

// Seconds as a Duration: NaN and negative values give 0, values beyond longestSleep give longestSleep.
Duration durationFromSeconds(double seconds);

class Clock {
 public:
  virtual ~Clock() = default;
  virtual WallTime now() const = 0;
  virtual MonoTime monotonic() const = 0;
  // Sleeps for `d`; returns false at once when `stop` is requested (before or during the sleep).
  virtual bool sleepFor(Duration d, std::stop_token stop) = 0;
  // Sleeps until monotonic time reaches `deadline` (at once when it has already); false on `stop`. Work due
  // at a fixed time waits with this: a length measured from an earlier reading of the time would end late
  // by however far time moved in between. The default sleeps for the length left now.
  virtual bool sleepUntil(MonoTime deadline, std::stop_token stop);

  // The real clock, shared process-wide.
  static Clock& system();
  // The same for holders that keep their clock by shared pointer (it is never destroyed).
  static std::shared_ptr<Clock> systemShared();
};

class SystemClock final : public Clock {
 public:
  WallTime now() const override { return std::chrono::system_clock::now(); }
  MonoTime monotonic() const override { return std::chrono::steady_clock::now(); }
  bool sleepFor(Duration d, std::stop_token stop) override;
  bool sleepUntil(MonoTime deadline, std::stop_token stop) override;
};

// A clock for tests: time moves only when the test says so. Sleeps come in two kinds:
// - `Sleeps::pass` (the default): a sleep moves time forward by its length and returns at once (a sleep
//   of 30 s returns immediately with the clock 30 s later);
// - `Sleeps::wait`: a sleep waits until advance() has moved time to its end, or its stop token fires.
// Both kinds record the length of every sleep (for `sleepUntil`, the time left when it starts). Thread-safe.
class ManualClock final : public Clock {
 public:
  enum class Sleeps { pass, wait };
  static constexpr WallTime defaultStart = WallTime{std::chrono::seconds{1'800'000'000}};

  explicit ManualClock(Sleeps sleeps = Sleeps::pass, WallTime start = defaultStart);
  WallTime now() const override;
  MonoTime monotonic() const override;
  bool sleepFor(Duration d, std::stop_token stop) override;
  bool sleepUntil(MonoTime deadline, std::stop_token stop) override;

  // Moves time forward by `d` (a negative `d` moves nothing) and gives how many waiting sleeps this
  // brings to their end. Returns once each of them has left its sleep, so every sleeper has seen the
  // new time before the test goes on.
  int advance(Duration d);
  // How far time has moved since the clock was made.
  Duration elapsed() const;
  // The sleeps requested so far, in order (back-off tests read them).
  std::vector<Duration> sleeps() const;
  // How many sleeps have started so far.
  std::uint64_t sleepCalls() const;
  // Blocks, in real time and at most `limit`, until at least `count` sleeps have started and one of them
  // is waiting now; gives whether that happened. Tests step a waiting sleeper with this and advance().
  bool waitForSleeps(std::uint64_t count, Duration limit = std::chrono::seconds(10)) const;

 private:
  const Sleeps kind_;
  mutable std::mutex lock;
  mutable std::condition_variable_any changed_;
  WallTime wall_;
  MonoTime mono_;
  const MonoTime start_;
  std::vector<Duration> sleeps_;
  std::multiset<MonoTime> waiting_;  // the ends of the sleeps waiting now

  // Under `lock`: records the sleep and waits (or, for `Sleeps::pass`, moves time) until `end`.
  bool sleepLocked(std::unique_lock<std::mutex>& g, Duration length, MonoTime end, std::stop_token& stop);
};

// Sleeps on the real clock; false when `stop` was requested. Never use std::this_thread::sleep_for.
bool sleepFor(Duration d, std::stop_token stop);
bool sleepUntil(MonoTime deadline, std::stop_token stop);

}  // namespace quv
