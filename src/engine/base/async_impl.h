// Template definitions for async.h.
#pragma once

#include <atomic>
#include <thread>
#include <utility>

#include "engine/base/async.h"
#include "engine/base/clock.h"

namespace quv {

template <class F, class R>
std::expected<R, RaceEnd> raceDeadline(F&& task, std::chrono::nanoseconds timeout, std::stop_token outer,
                                       Clock& clock) {
  if (outer.stop_requested()) return std::unexpected(RaceEnd::cancelled);
  if (timeout <= std::chrono::nanoseconds::zero()) return std::unexpected(RaceEnd::timedOut);

  // The first of "finished", "timed out" and "cancelled" decides the answer.
  enum : int { kOpen, kFinished, kTimedOut, kCancelled };
  // The exchange succeeds only from kOpen, so the first cause sticks. If the time-out settles just
  // before the task returns, the task's value is dropped.
  std::atomic<int> end{kOpen};
  std::stop_source inner;
  auto settle = [&](int why) {
    int expected = kOpen;
    if (end.compare_exchange_strong(expected, why) && why != kFinished) inner.request_stop();
  };
  // If `outer` stops after the check above, this callback runs at once and the task starts with an
  // already stopped token.
  std::stop_callback onOuter(outer, [&] { settle(kCancelled); });
  std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
  {
    // Leaving the block stops and joins this thread, even when the task throws, so the watch
    // cannot touch the locals afterwards and `end` is final when it is read below.
    std::jthread watch([&settle, &clock, timeout](std::stop_token watchStop) {
      if (clock.sleepFor(timeout, watchStop)) settle(kTimedOut);
    });
    if constexpr (std::is_void_v<R>) {
      task(inner.get_token());
      value.emplace(true);
    } else {
      value.emplace(task(inner.get_token()));
    }
    settle(kFinished);
  }
  switch (end.load()) {
    case kTimedOut:
      return std::unexpected(RaceEnd::timedOut);
    case kCancelled:
      return std::unexpected(RaceEnd::cancelled);
    default:
      if constexpr (std::is_void_v<R>) {
        return {};
      } else {
        return std::move(*value);
      }
  }
}

template <class T>
std::optional<typename SingleFlight<T>::Result> SingleFlight<T>::run(std::function<T(std::uint64_t)> task,
                                                                     std::stop_token stop) {
  std::shared_ptr<Flight> flight;
  std::uint64_t generation = 0;
  bool starter = false;
  {
    std::lock_guard g(lock);
    if (!inFlight_) {
      inFlight_ = std::make_shared<Flight>();
      starter = true;
    }
    flight = inFlight_;
    // Read under the same lock as the flight, so a starter's task runs with the generation its
    // flight belongs to.
    generation = generation_;
  }

  if (!starter) {
    std::unique_lock g(flight->lock);
    // The predicate decides the result, so a caller whose stop was requested still gets an answer
    // that is already there.
    if (!flight->done.wait(g, stop, [&] { return flight->finished; })) return std::nullopt;
    if (flight->failure) std::rethrow_exception(flight->failure);
    return flight->result;
  }

  std::optional<Result> result;
  std::exception_ptr failure;
  try {
    result.emplace(Result{task(generation), generation});
  } catch (...) {
    // Kept rather than thrown here, since the flight must still be marked finished or its joiners
    // would go on waiting.
    failure = std::current_exception();
  }
  {
    std::lock_guard g(lock);
    // After an invalidate() a newer flight may stand here, and it must stay. Removing the flight
    // before publishing lets later callers start afresh.
    if (inFlight_ == flight) inFlight_.reset();
  }
  {
    std::lock_guard g(flight->lock);
    flight->result = result;
    flight->failure = failure;
    flight->finished = true;
  }
  flight->done.notify_all();
  if (failure) std::rethrow_exception(failure);
  return result;
}

template <class T>
std::uint64_t SingleFlight<T>::invalidate() {
  std::lock_guard g(lock);
  // Callers already waiting hold their own reference to the flight, so they still get its answer.
  inFlight_.reset();
  return ++generation_;
}

template <class T>
std::uint64_t SingleFlight<T>::generation() const {
  std::lock_guard g(lock);
  return generation_;
}

template <class T>
template <class Store>
bool SingleFlight<T>::storeIfCurrent(std::uint64_t generation, Store&& store) {
  std::lock_guard g(lock);
  // An answer started in generation 3 is not stored once invalidate() has moved to 4.
  if (generation != generation_) return false;
  std::forward<Store>(store)();
  return true;
}

}  // namespace quv
