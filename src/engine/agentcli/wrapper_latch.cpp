#include "engine/agentcli/wrapper_latch.h"

namespace quv {

void WrapperLatch::finish() {
  {
    std::lock_guard guard(lock);
    done_ = true;
  }
  opened_.notify_all();
}

void WrapperLatch::wait(std::stop_token stop) {
  std::unique_lock guard(lock);
  opened_.wait(guard, stop, [&] { return done_; });
}

bool WrapperLatch::waitUntil(MonoTime deadline) const {
  std::unique_lock guard(lock);
  return opened_.wait_until(guard, deadline, [&] { return done_; });
}

bool WrapperLatch::finished() const {
  std::lock_guard guard(lock);
  return done_;
}

}  // namespace quv
