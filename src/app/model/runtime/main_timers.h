// Main-thread timers on an injectable Clock: single-shot and repeating timers whose callbacks run on the main
// thread. The engine's timer service waits on the clock (a manual clock in tests, so tests move time without
// sleeping) and posts each firing to the main thread. A timer fires only while its MainTimer handle lives and
// its context object exists; dropping or stopping the handle on the main thread means it never fires again,
// even when a firing is already queued.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "engine/base/clock.h"
#include "engine/base/timer.h"

namespace quv::app {

class MainTimer {
 public:
  MainTimer() = default;
  MainTimer(MainTimer&& o) noexcept;
  MainTimer& operator=(MainTimer&& o) noexcept;
  ~MainTimer();
  MainTimer(const MainTimer&) = delete;
  MainTimer& operator=(const MainTimer&) = delete;

  void stop();
  bool active() const;

 private:
  friend class MainTimers;
  struct Shared;
  MainTimer(TimerService* service, TimerService::Id id, std::shared_ptr<Shared> shared);

  TimerService* service_ = nullptr;
  TimerService::Id id_ = 0;
  std::shared_ptr<Shared> shared_;
};

// Every MainTimer handle must go before the MainTimers that made it.
class MainTimers {
 public:
  // Timers timed by `clock`, which must outlive this object.
  explicit MainTimers(Clock& clock);
  ~MainTimers();
  MainTimers(const MainTimers&) = delete;
  MainTimers& operator=(const MainTimers&) = delete;

  Clock& clock() const { return clock_; }
  // Call on the main thread; `fn` runs there.
  [[nodiscard]] MainTimer after(std::chrono::nanoseconds delay, QObject* context, std::function<void()> fn);
  // First firing after one interval; firings missed while the main thread was busy are skipped.
  [[nodiscard]] MainTimer every(std::chrono::nanoseconds interval, QObject* context, std::function<void()> fn);
  // How many timers made here may still fire (main thread): tests check that nothing polls.
  std::size_t pending() const;

 private:
  MainTimer start(bool repeating, std::chrono::nanoseconds delay, QObject* context, std::function<void()> fn);

  Clock& clock_;
  std::unique_ptr<TimerService> service_;
  mutable std::vector<std::weak_ptr<MainTimer::Shared>> made_;  // main thread only
};

}  // namespace quv::app
