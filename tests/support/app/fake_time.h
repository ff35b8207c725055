// Fake time for main-thread timers: a clock that moves only when the test says so, and MainTimers over it.
// advanceTo() walks time forward from one due timer to the next, running each firing on the main thread
// before going on, so a timer that a firing starts is timed from the moment it fired.
#pragma once

#include <cstdint>
#include <memory>

#include "app/model/runtime/main_timers.h"
#include "engine/base/clock.h"

namespace quv::test {

class FakeTime {
 public:
  FakeTime();
  ~FakeTime();
  FakeTime(const FakeTime&) = delete;
  FakeTime& operator=(const FakeTime&) = delete;

  Clock& clock();
  app::MainTimers& timers() { return *timers_; }
  // Seconds since the start.
  double now() const;
  // Moves time to `seconds` after the start (never back), firing what comes due on the way.
  void advanceTo(double seconds);
  void advanceBy(double seconds) { advanceTo(now() + seconds); }
  // How many times a timer came due so far.
  std::uint64_t firings() const;
  // The timers of timers() that may still fire.
  std::size_t pending() const;

 private:
  class SteppedClock;
  void settle();
  std::unique_ptr<SteppedClock> clock_;
  std::unique_ptr<app::MainTimers> timers_;
  app::MainTimer far_;  // keeps the timer thread asleep on the clock while nothing else is due
};

}  // namespace quv::test
