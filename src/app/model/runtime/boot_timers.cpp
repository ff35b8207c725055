/*
 * Builds the repeating timers that both factories' every() hand out. The timerfd route creates a
 * descriptor, arms it and passes it to a handle that owns it from then on and runs the work from a
 * socket notifier. If creating or arming fails, the request goes to the ordinary main-thread
 * timers instead.
 */
#include "app/model/runtime/boot_timers.h"

#include <QtCore/QPointer>
#include <QtCore/QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>

namespace quv::app {
namespace {

class MainBootTimer final : public BootTimer {
 public:
  explicit MainBootTimer(MainTimer timer) : timer_(std::move(timer)) {}

 private:
  MainTimer timer_;
};

class TimerfdBootTimer final : public BootTimer {
 public:
  TimerfdBootTimer(int fd, QObject* context, std::function<void()> fn)
      : fd_(fd), context_(context), notifier_(fd, QSocketNotifier::Read) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_, [this, fn = std::move(fn)] {
      std::uint64_t expirations = 0;
      // Several expirations (a long sleep) run the work once; nothing read means a spurious wake-up.
      if (::read(fd_, &expirations, sizeof expirations) != sizeof expirations || expirations == 0) return;
      if (context_) fn();
    });
  }
  ~TimerfdBootTimer() override {
    // The notifier member is destroyed only after this body, so it has to stop watching before the
    // descriptor closes.
    notifier_.setEnabled(false);
    ::close(fd_);
  }

 private:
  int fd_;
  QPointer<QObject> context_;
  QSocketNotifier notifier_;
};

// Splits 1.5 s into tv_sec 1 and tv_nsec 500000000; for a positive interval the remainder stays
// under a second, as timerfd_settime demands.
timespec timespecOf(std::chrono::nanoseconds d) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(d);
  return timespec{static_cast<time_t>(seconds.count()), static_cast<long>((d - seconds).count())};
}

}  // namespace

std::unique_ptr<BootTimer> TimerfdBootTimers::every(std::chrono::nanoseconds interval, QObject* context,
                                                    std::function<void()> fn) {
  // An it_value of zero would disarm the timerfd, so zero and negative intervals become 1 ns.
  if (interval < std::chrono::nanoseconds(1)) interval = std::chrono::nanoseconds(1);
  const int fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd >= 0) {
    itimerspec spec{timespecOf(interval), timespecOf(interval)};
    if (::timerfd_settime(fd, 0, &spec, nullptr) == 0) {
      return std::make_unique<TimerfdBootTimer>(fd, context, std::move(fn));
    }
    ::close(fd);
  }
  return ClockBootTimers(fallback_).every(interval, context, std::move(fn));
}

std::unique_ptr<BootTimer> ClockBootTimers::every(std::chrono::nanoseconds interval, QObject* context,
                                                  std::function<void()> fn) {
  return std::make_unique<MainBootTimer>(timers_.every(interval, context, std::move(fn)));
}

}  // namespace quv::app
