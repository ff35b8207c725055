// SerialQueue: one named thread that runs work one item at a time in the order it was handed in, for state
// that must be touched from one thread only (a file writer, a connection's state) while callers never wait.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace quv {

class SerialQueue {
 public:
  using Work = std::function<void()>;
  // Runs `fire` once after `delay` on some other thread. The default is the shared timer service; tests
  // pass one that records the delays and fires them by hand.
  using Scheduler = std::function<void(std::chrono::nanoseconds delay, Work fire)>;

  // Starts the thread, named `name` (the first 15 bytes, the kernel's limit).
  explicit SerialQueue(std::string name, Scheduler scheduler = {});
  // Runs every item already queued (and what they queue in turn), then stops the thread. Delayed work
  // that has not come due yet is dropped. May be called on the queue itself: the thread then finishes
  // the queued work on its own and exits.
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const std::string& name() const;
  // True on the queue's own thread.
  bool onQueue() const;

  // Queues `work` behind everything queued before it. Work must not throw: an exception is dropped.
  void async(Work work);
  // Queues `work` after `delay`; it then goes behind whatever is queued at that moment.
  void after(std::chrono::nanoseconds delay, Work work);
  // Runs `work` on the queue and waits for it, giving its result or rethrowing its exception. On the
  // queue itself it runs at once, inline, so work may call sync without deadlocking.
  template <class F, class R = std::invoke_result_t<F&>>
  R sync(F&& work);

 private:
  struct State;
  void syncWork(const Work& work);

  std::shared_ptr<State> state_;
};

template <class F, class R>
R SerialQueue::sync(F&& work) {
  if (onQueue()) return work();
  std::exception_ptr failure;
  if constexpr (std::is_void_v<R>) {
    syncWork([&] {
      try {
        work();
      } catch (...) {
        failure = std::current_exception();
      }
    });
    if (failure) std::rethrow_exception(failure);
  } else {
    std::optional<R> result;
    syncWork([&] {
      try {
        result.emplace(work());
      } catch (...) {
        failure = std::current_exception();
      }
    });
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
  }
}

}  // namespace quv
