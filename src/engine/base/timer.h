// One shared timer thread (a min-heap of due times) for delayed and repeating work. Callbacks run on
// the timer thread and must be short: hand longer work to a worker.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace quv {

class TimerService {
 public:
  using Callback = std::function<void()>;
  using Id = std::uint64_t;

  static TimerService& shared();
  TimerService();
  ~TimerService();  // stops the thread; pending work is dropped
  TimerService(const TimerService&) = delete;
  TimerService& operator=(const TimerService&) = delete;

  Id after(std::chrono::nanoseconds delay, Callback fn);
  Id every(std::chrono::nanoseconds interval, Callback fn);  // first run after one interval
  // Cancels pending work; when the callback is running right now, waits for it to finish
  // (unless called from the callback itself).
  void cancel(Id id);

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace quv
