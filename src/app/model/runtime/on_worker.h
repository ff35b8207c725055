// co_await onWorker(pool, owner, fn, stop): runs blocking work on the worker pool and resumes the awaiting
// main-thread coroutine once, on the main thread, with what `fn` returned (an exception it threw is rethrown
// there). `fn` gets a token that is stopped when `stop` is or when the app quits; work whose token was stopped
// before it started never runs, and the await then gives nothing. When `owner` is destroyed while the work
// runs, the coroutine is abandoned (see Suspension) and the work's answer dropped. dropOnWorker(pool, value)
// frees a value on a worker.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <atomic>
#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/model/runtime/main_thread.h"
#include "app/model/runtime/suspension.h"
#include "app/model/runtime/worker_pool.h"

namespace quv::app {

namespace detail {
// The value a call of `fn` gives: void becomes std::monostate.
template <class F>
using WorkResultOf = std::conditional_t<std::is_void_v<std::invoke_result_t<F&, std::stop_token>>, std::monostate,
                                        std::invoke_result_t<F&, std::stop_token>>;

template <class R>
struct WorkState {
  // Set on the worker, read on the main thread after the posted completion. The event queue orders them
  // already; the flag says so in a way the thread sanitizer sees too.
  std::optional<R> value;
  std::exception_ptr error;
  std::atomic<bool> published{false};
  // Main thread only.
  Suspension waiter;
  OwnerWatch watch;
  bool ended = false;
  // The owner went first: the awaiting coroutine, when it has to be resumed, must not touch `value` or
  // `error`, which the work may still be writing.
  bool ownerGone = false;

  void end(bool ownerGone) {
    if (ended) return;
    (void)published.load(std::memory_order_acquire);
    ended = true;
    this->ownerGone = ownerGone;
    watch.release();
    if (ownerGone) {
      // The work may still be writing its answer: it goes with the last holder of this state.
      waiter.abandon();
    } else {
      waiter.resume();
    }
  }
};

// Held by the job: when the job is done with (run, or dropped unrun by a stopping pool), the awaiting
// coroutine is told on the main thread, after everything the job wrote.
template <class R>
struct WorkDone {
  explicit WorkDone(std::shared_ptr<WorkState<R>> s) : state(std::move(s)) {}
  WorkDone(const WorkDone&) = delete;
  WorkDone& operator=(const WorkDone&) = delete;
  std::shared_ptr<WorkState<R>> state;
  ~WorkDone() {
    state->published.store(true, std::memory_order_release);
    if (QCoreApplication::instance() != nullptr) postToMain([s = std::move(state)] { s->end(false); });
  }
};
}  // namespace detail

template <class F>
class WorkAwaiter {
 public:
  using Result = detail::WorkResultOf<F>;

  WorkAwaiter(WorkerPool& pool, QObject* owner, F fn, std::stop_token stop)
      : pool_(pool), owner_(owner), fn_(std::move(fn)), stop_(std::move(stop)),
        state_(std::make_shared<detail::WorkState<Result>>()) {}

  bool await_ready() const noexcept { return false; }

  template <class Promise>
  void await_suspend(std::coroutine_handle<Promise> handle) {
    state_->waiter = Suspension(handle);
    std::weak_ptr<detail::WorkState<Result>> weak = state_;
    state_->watch = OwnerWatch(owner_, [weak] {
      if (auto s = weak.lock()) s->end(true);
    });
    auto done = std::make_shared<detail::WorkDone<Result>>(state_);
    auto job = [done = std::move(done), fn = std::move(fn_), stop = stop_](std::stop_token quitting) mutable {
      auto& state = done->state;
      std::stop_source combined;
      std::stop_callback byCaller(stop, [&] { combined.request_stop(); });
      std::stop_callback byQuit(quitting, [&] { combined.request_stop(); });
      if (!combined.stop_requested()) {
        try {
          if constexpr (std::is_void_v<std::invoke_result_t<F&, std::stop_token>>) {
            fn(combined.get_token());
            state->value.emplace();
          } else {
            state->value.emplace(fn(combined.get_token()));
          }
        } catch (...) {
          state->error = std::current_exception();
        }
      }
    };
    pool_.submit(std::move(job));  // a refused job is dropped at once, which ends the await
  }

  // Nothing when the work was stopped before it ran, the pool was stopping, or the owner went away.
  std::optional<Result> await_resume() {
    if (state_->ownerGone) return std::nullopt;
    if (state_->error) std::rethrow_exception(state_->error);
    return std::move(state_->value);
  }

 private:
  WorkerPool& pool_;
  QObject* owner_;
  F fn_;
  std::stop_token stop_;
  std::shared_ptr<detail::WorkState<Result>> state_;
};

// Lets go of `value` on a worker: freeing a large value (a long transcript) costs the main thread nothing. When
// the pool is stopping, the value goes here and now.
template <class T>
void dropOnWorker(WorkerPool& pool, T value) {
  pool.submit([held = std::move(value)](std::stop_token) mutable { [[maybe_unused]] T gone = std::move(held); });
}

template <class F>
WorkAwaiter<std::decay_t<F>> onWorker(WorkerPool& pool, QObject* owner, F&& fn, std::stop_token stop = {}) {
  return WorkAwaiter<std::decay_t<F>>(pool, owner, std::forward<F>(fn), std::move(stop));
}

}  // namespace quv::app
