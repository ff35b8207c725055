#include "support/app/fake_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>

#include "support/app/event_loop.h"

namespace quv::test {

// Like ManualClock's waiting sleeps, and it also tells when the timer thread has taken in every timer
// started so far: it then sleeps with a stop token nobody has requested (starting a timer requests it).
class FakeTime::SteppedClock final : public Clock {
 public:
  WallTime now() const override {
    std::lock_guard g(lock_);
    return start + std::chrono::duration_cast<WallTime::duration>(elapsed_);
  }
  MonoTime monotonic() const override {
    std::lock_guard g(lock_);
    return MonoTime{} + std::chrono::hours(1000) + elapsed_;
  }
  bool sleepFor(Duration d, std::stop_token stop) override {
    std::unique_lock g(lock_);
    if (stop.stop_requested()) return false;
    const Duration end = elapsed_ + std::clamp(d, Duration::zero(), longestSleep);
    const auto mine = waiting_.insert(waiting_.end(), Sleeper{end, stop});
    changed_.notify_all();
    changed_.wait(g, stop, [&] { return elapsed_ >= end; });
    const bool due = elapsed_ >= end && !stop.stop_requested();
    if (due) ++firings_;
    waiting_.erase(mine);
    changed_.notify_all();
    return due;
  }

  // Waits until the sleeper is settled and gives the end of its sleep.
  Duration settledEnd() {
    std::unique_lock g(lock_);
    std::optional<Duration> end;
    const bool settled = changed_.wait_for(g, std::chrono::seconds(30), [&] {
      for (const auto& sleeper : waiting_) {
        if (!sleeper.stop.stop_requested()) {
          end = sleeper.end;
          return true;
        }
      }
      return false;
    });
    EXPECT_TRUE(settled) << "the timer thread did not go back to sleep";
    return end.value_or(longestSleep);
  }
  // Moves time to `to` and waits until the sleeps that came due have left.
  void moveTo(Duration to) {
    std::unique_lock g(lock_);
    elapsed_ = std::max(elapsed_, to);
    changed_.notify_all();
    changed_.wait(g, [&] {
      return std::none_of(waiting_.begin(), waiting_.end(), [&](const Sleeper& s) { return s.end <= elapsed_; });
    });
  }
  Duration elapsed() const {
    std::lock_guard g(lock_);
    return elapsed_;
  }
  std::uint64_t firings() const {
    std::lock_guard g(lock_);
    return firings_;
  }

  const WallTime start = ManualClock::defaultStart;

 private:
  struct Sleeper {
    Duration end;
    std::stop_token stop;
  };
  mutable std::mutex lock_;
  std::condition_variable_any changed_;
  Duration elapsed_{0};
  std::list<Sleeper> waiting_;
  std::uint64_t firings_ = 0;
};

FakeTime::FakeTime()
    : clock_(std::make_unique<SteppedClock>()),
      timers_(std::make_unique<app::MainTimers>(*clock_)),
      far_(timers_->after(longestSleep, nullptr, [] {})) {}

FakeTime::~FakeTime() { far_.stop(); }

Clock& FakeTime::clock() { return *clock_; }

double FakeTime::now() const { return std::chrono::duration<double>(clock_->elapsed()).count(); }

std::uint64_t FakeTime::firings() const { return clock_->firings(); }

std::size_t FakeTime::pending() const { return timers_->pending() - (far_.active() ? 1 : 0); }

void FakeTime::settle() { clock_->settledEnd(); }

void FakeTime::advanceTo(double seconds) {
  const Duration target = durationFromSeconds(seconds);
  for (;;) {
    pumpTurns(2);
    const Duration next = clock_->settledEnd();
    if (next > target) break;
    clock_->moveTo(next);
    // What came due is posted to the main thread before the timer thread sleeps again.
    clock_->settledEnd();
    pumpTurns(3);
  }
  clock_->moveTo(target);
  pumpTurns(2);
}

}  // namespace quv::test
