// co_await ClockWait(timers, owner, delay): resumes the main-thread coroutine after `delay` on the timers'
// clock. When `owner` goes first the timer never fires and the coroutine stays suspended with its owner gone.
#pragma once

#include <QtCore/QObject>

#include <chrono>
#include <coroutine>

#include "app/model/runtime/main_timers.h"

namespace quv::app {

class ClockWait {
 public:
  ClockWait(MainTimers& timers, QObject* owner, std::chrono::nanoseconds delay)
      : timers_(timers), owner_(owner), delay_(delay) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) { timer_ = timers_.after(delay_, owner_, [handle] { handle.resume(); }); }
  void await_resume() const noexcept {}

 private:
  MainTimers& timers_;
  QObject* owner_;
  std::chrono::nanoseconds delay_;
  MainTimer timer_;
};

}  // namespace quv::app
