// One timer thread (a min-heap of due times) for delayed and repeating work, timed by a Clock. Callbacks
// run one at a time on the timer thread and must be short and must not throw: hand longer work to a worker.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "engine/base/clock.h"

namespace quv {

class TimerService {
 public:
  using Callback = std::function<void()>;
  using Id = std::uint64_t;

  // The process-wide service on the system clock, created on first use and never destroyed.
  static TimerService& shared();
  // Waits on `clock`, which must outlive the service.
  explicit TimerService(Clock& clock = Clock::system());
  ~TimerService();  // stops the thread; pending work is dropped
  TimerService(const TimerService&) = delete;
  TimerService& operator=(const TimerService&) = delete;

  // Ids are never 0, so 0 can stand for "nothing scheduled".
  Id after(std::chrono::nanoseconds delay, Callback fn);
  // First run after one interval; runs missed while a callback was late are skipped, not bunched up.
  Id every(std::chrono::nanoseconds interval, Callback fn);
  // Cancels pending work; when the callback is running right now, waits for it to finish
  // (unless called from the callback itself). Unknown or finished ids are ignored.
  void cancel(Id id);

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace quv
