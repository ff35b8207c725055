// Small building blocks for cancellable asynchronous work on threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "engine/base/clock.h"

namespace quv {

// Runs `task` on a worker thread with a stop token and waits for it until `timeout`. At the time-out the
// task's token is stopped and nothing is returned; the worker finishes on its own (detached), so the task
// must honour its token. The task's result is returned when it finishes in time.
template <class T>
std::optional<T> raceDeadline(std::function<T(std::stop_token)> task, std::chrono::nanoseconds timeout,
                              std::stop_token outer = {});

// Single-flight: concurrent callers of run() share one in-flight task; each run carries a generation
// number so a late answer from an older generation cannot overwrite a newer one.
template <class T>
class SingleFlight {
 public:
  struct Result {
    T value;
    std::uint64_t generation;
  };
  // Starts `task` unless one is in flight, then waits for the shared result.
  Result run(std::function<T()> task);
  // Makes the in-flight task's answer stale: the next run starts a new generation.
  void invalidate();
  std::uint64_t generation() const;

 private:
  mutable std::mutex lock;
  std::uint64_t generation_ = 0;
  std::shared_future<Result> inFlight_;
  bool running_ = false;
};

}  // namespace quv

#include "engine/base/async_impl.h"
