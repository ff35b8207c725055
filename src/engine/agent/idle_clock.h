// IdleClock: the time source of a stream's idle watch, in seconds as doubles. The system clock counts
// monotonic uptime; the manual clock is for tests, where time moves only when the test says so.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <stop_token>

namespace quv {

class IdleClock {
 public:
  virtual ~IdleClock() = default;
  virtual double now() const = 0;
  // Sleeps `seconds` (a negative value as 0); false at once when `stop` is requested.
  virtual bool sleep(double seconds, std::stop_token stop) = 0;
};

class SystemIdleClock final : public IdleClock {
 public:
  double now() const override;
  bool sleep(double seconds, std::stop_token stop) override;
};

// Time stands still until advance(); a sleep returns when the clock has been advanced to its end (or
// at once for 0). Tests wait for a sleeper with waitForSleeps(), so every step is deterministic.
class ManualIdleClock final : public IdleClock {
 public:
  explicit ManualIdleClock(double start = 0) : now_(start) {}
  double now() const override;
  bool sleep(double seconds, std::stop_token stop) override;
  // Both give how many waiting sleeps the move brings to their end.
  int advance(double seconds);
  int set(double time);
  // How many sleeps have started so far.
  std::uint64_t sleepCalls() const;
  // Blocks (in real time, at most `realSeconds`) until at least `count` sleeps have started and one
  // is waiting now; gives whether that happened.
  bool waitForSleeps(std::uint64_t count, double realSeconds = 10) const;

 private:
  mutable std::mutex lock;
  mutable std::condition_variable_any changed;
  double now_;
  std::uint64_t calls_ = 0;
  int sleeping_ = 0;
  std::multiset<double> ends_;
};

}  // namespace quv
