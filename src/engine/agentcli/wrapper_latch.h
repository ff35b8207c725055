// A one-shot gate of the wrapper pool: waiters block until finish(), or until their own stop. The pool's warm-ups and
// interrupts derive from it.
#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace quv {

class WrapperLatch {
 public:
  virtual ~WrapperLatch() = default;

  // Opens the gate for good and wakes every waiter.
  void finish();
  // Returns once the gate is open, or at once (without error) when `stop` is or becomes requested.
  void wait(std::stop_token stop = {});
  bool finished() const;

 private:
  mutable std::mutex lock;
  std::condition_variable_any opened_;
  bool done_ = false;
};

}  // namespace quv
