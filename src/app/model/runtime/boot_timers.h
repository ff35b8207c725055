// BootTimers: repeating main-thread timers that count the time the machine spends asleep, for work due
// every few hours of the user's day rather than of the process's running time. The platform's runs on a timerfd
// over CLOCK_BOOTTIME; ClockBootTimers runs on the main-thread timers' clock (tests move it by hand, a suspend
// being a jump of that clock). A timer fires only while its handle lives and its context object exists.
#pragma once

#include <QtCore/QObject>

#include <chrono>
#include <functional>
#include <memory>

#include "app/model/runtime/main_timers.h"

namespace quv::app {

// Dropping the handle stops the timer.
class BootTimer {
 public:
  virtual ~BootTimer() = default;
};

class BootTimers {
 public:
  virtual ~BootTimers() = default;
  // Call on the main thread; `fn` runs there first after one interval, then every interval, firings missed
  // meanwhile (asleep, or a busy main thread) run once.
  [[nodiscard]] virtual std::unique_ptr<BootTimer> every(std::chrono::nanoseconds interval, QObject* context,
                                                         std::function<void()> fn) = 0;
};

// On a timerfd over CLOCK_BOOTTIME, read when the main thread's event loop sees it ready. Where the system
// refuses the timerfd, on `fallback` (whose clock does not count sleep).
class TimerfdBootTimers final : public BootTimers {
 public:
  explicit TimerfdBootTimers(MainTimers& fallback) : fallback_(fallback) {}
  std::unique_ptr<BootTimer> every(std::chrono::nanoseconds interval, QObject* context,
                                   std::function<void()> fn) override;

 private:
  MainTimers& fallback_;
};

// On the main-thread timers, which must outlive every handle made here.
class ClockBootTimers final : public BootTimers {
 public:
  explicit ClockBootTimers(MainTimers& timers) : timers_(timers) {}
  std::unique_ptr<BootTimer> every(std::chrono::nanoseconds interval, QObject* context,
                                   std::function<void()> fn) override;

 private:
  MainTimers& timers_;
};

}  // namespace quv::app
