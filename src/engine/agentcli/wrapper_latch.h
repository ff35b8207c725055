// A one-shot gate: waiters block until finish(), or until their own stop or deadline. The pool's warm-ups and
// interrupts derive from it; a wrapped process marks the end of its output streams with it.
#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "engine/base/clock.h"

namespace quv {

class WrapperLatch {
 public:
  virtual ~WrapperLatch() = default;

  // Opens the gate for good and wakes every waiter.
  void finish();
  // Returns once the gate is open, or at once (without error) when `stop` is or becomes requested.
  void wait(std::stop_token stop = {});
  // Waits until the gate is open or `deadline` has passed; gives whether it is open.
  bool waitUntil(MonoTime deadline) const;
  bool finished() const;

 private:
  mutable std::mutex lock;
  mutable std::condition_variable_any opened_;
  bool done_ = false;
};

}  // namespace quv
