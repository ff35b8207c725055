/*
 * Starts the work on a detached thread and a timer thread beside it, then blocks until one of them
 * sets the flag in the Waker they share.
 */
#include "engine/base/wait_at_most.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace quv {

namespace {

// The one-shot waker: the first of the work's end and the time-out wakes the caller.
struct Waker {
  std::mutex lock;
  std::condition_variable woken;
  bool done = false;

  void wake() {
    {
      std::lock_guard guard(lock);
      done = true;
    }
    woken.notify_all();
  }
};

}  // namespace

void waitAtMost(double limit, std::function<void()> work, Clock& clock) {
  // Shared, since the detached work may call wake() long after this function has returned.
  auto waker = std::make_shared<Waker>();
  std::thread([waker, work = std::move(work)] {
    if (work) work();
    waker->wake();
  }).detach();
  std::jthread timer([waker, &clock, wait = durationFromSeconds(std::max(limit, 0.0))](std::stop_token stop) {
    clock.sleepFor(wait, stop);
    waker->wake();
  });
  std::unique_lock guard(waker->lock);
  waker->woken.wait(guard, [&] { return waker->done; });
  guard.unlock();
  // Cuts the sleep short, because the jthread joins on leaving.
  timer.request_stop();
}

}  // namespace quv
