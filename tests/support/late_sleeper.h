// LateSleeper: a test clock whose time moves just before its first waiting sleep starts, as a busy test
// thread's advance() can land between a sleeper reading the time and going to sleep.
#pragma once

#include <atomic>
#include <stop_token>

#include "engine/base/clock.h"

namespace quv {

class LateSleeper final : public Clock {
 public:
  explicit LateSleeper(Duration moved) : moved_(moved) {}
  WallTime now() const override { return inner.now(); }
  MonoTime monotonic() const override { return inner.monotonic(); }
  bool sleepFor(Duration d, std::stop_token stop) override {
    moveOnce(stop);
    return inner.sleepFor(d, std::move(stop));
  }
  bool sleepUntil(MonoTime deadline, std::stop_token stop) override {
    moveOnce(stop);
    return inner.sleepUntil(deadline, std::move(stop));
  }
  ManualClock inner{ManualClock::Sleeps::wait};

 private:
  // Only a sleep that will wait: one whose stop is already requested returns at once.
  void moveOnce(const std::stop_token& stop) {
    if (!stop.stop_requested() && !moved.exchange(true)) inner.advance(moved_);
  }
  const Duration moved_;
  std::atomic<bool> moved{false};
};

}  // namespace quv
