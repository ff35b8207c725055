// Small building blocks for cancellable asynchronous work on threads: a deadline race and single-flight
// sharing of one task between concurrent callers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>

#include "engine/base/clock.h"

namespace quv {

// Why a raced task's answer was not taken.
enum class RaceEnd { timedOut, cancelled };

// Runs `task(token)` on the calling thread. When `timeout` passes first, the token is stopped and the
// answer is `timedOut`; when `outer` is stopped first, the token is stopped and the answer is `cancelled`.
// The call returns once the task has returned, so the task must honour its token promptly; whatever it
// returns after its token was stopped is dropped. A task that returns in time gives its value. Nothing
// outlives the call, so the task may use the caller's locals. A zero or negative timeout gives
// `timedOut` and an already stopped `outer` gives `cancelled`, both without running the task. The time-out
// is a sleep on `clock`.
template <class F, class R = std::invoke_result_t<F&, std::stop_token>>
std::expected<R, RaceEnd> raceDeadline(F&& task, std::chrono::nanoseconds timeout, std::stop_token outer = {},
                                       Clock& clock = Clock::system());

// Single flight: concurrent callers of run() share one in-flight task, which runs on the thread of the
// caller that started it; the others wait for its answer. Every task is started with the generation
// that was current at its start. invalidate() moves to a new generation (a sign-out, a reset): the
// running task's answer then only reaches those already waiting for it, a later run() starts a fresh
// task, and the stale answer can be recognised by its generation, so it never overwrites a newer one.
template <class T>
class SingleFlight {
 public:
  struct Result {
    T value;
    std::uint64_t generation;  // the generation the task started in
  };
  // Starts `task(generation)` unless one of the current generation is in flight, and gives its answer.
  // A caller that joined another caller's task gives up when `stop` is requested (nullopt); the starter
  // always gets an answer. An exception thrown by the task reaches every caller that shared it.
  std::optional<Result> run(std::function<T(std::uint64_t generation)> task, std::stop_token stop = {});
  // Makes the in-flight task's answer stale; gives the new generation.
  std::uint64_t invalidate();
  std::uint64_t generation() const;
  // Runs `store()` under this object's lock when `generation` is still current, so that no invalidate()
  // can slip in between the check and the store; gives whether it ran. `store` must be short and must
  // not call back into this object.
  template <class Store>
  bool storeIfCurrent(std::uint64_t generation, Store&& store);

 private:
  struct Flight {
    std::mutex lock;
    std::condition_variable_any done;
    std::optional<Result> result;
    std::exception_ptr failure;
    bool finished = false;
  };
  mutable std::mutex lock;
  std::uint64_t generation_ = 0;
  std::shared_ptr<Flight> inFlight_;
};

}  // namespace quv

#include "engine/base/async_impl.h"
