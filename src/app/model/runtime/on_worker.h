// co_await onWorker(pool, owner, fn, stop): runs blocking work on the worker pool and resumes the awaiting
// main-thread coroutine once, on the main thread, with what `fn` returned (an exception it threw is rethrown
// there). `fn` gets a token that is stopped when `stop` is or when the app quits; work whose token was stopped
// before it started never runs, and the await then gives nothing. When `owner` is destroyed while the work
// runs, the coroutine is abandoned (see Suspension) and the work's answer dropped.
//
// co_await onWorkerUnless(pool, owner, atOnce, fn, stop): the same, but `atOnce` is tried first, on the main
// thread as the coroutine suspends: when it gives a value (a std::optional of what `fn` gives), `fn` is never
// submitted and the coroutine resumes with that value in a later turn of the event loop, as it would after the
// work (an exception it threw is rethrown there too). `atOnce` is not tried when `stop` was requested or the
// pool is stopping.
//
// startOnWorker(pool, fn) puts the work on the pool at once, for a coroutine to take its answer later (see
// StartedWork).
//
// dropOnWorker(pool, value) frees a value on a worker.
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

// The `atOnce` of an await that has none.
struct NoShortcut {};

// The pool job that runs `fn` for `done`'s await, unless `stop` or the quit came first.
template <class R, class F>
WorkerPool::Job workJob(std::shared_ptr<WorkDone<R>> done, F fn, std::stop_token stop) {
  return [done = std::move(done), fn = std::move(fn), stop = std::move(stop)](std::stop_token quitting) mutable {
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
}

// What the await of a work's state gives on the main thread once the work is done with.
template <class R>
std::optional<R> workAnswer(WorkState<R>& state) {
  if (state.ownerGone) return std::nullopt;
  if (state.error) std::rethrow_exception(state.error);
  return std::move(state.value);
}

// Suspends `handle` on `state` until the work is done with; abandoned when `owner` goes first.
template <class R, class Promise>
void awaitWork(const std::shared_ptr<WorkState<R>>& state, QObject* owner, std::coroutine_handle<Promise> handle) {
  state->waiter = Suspension(handle);
  std::weak_ptr<WorkState<R>> weak = state;
  state->watch = OwnerWatch(owner, [weak] {
    if (auto s = weak.lock()) s->end(true);
  });
}
}  // namespace detail

template <class F, class AtOnce = detail::NoShortcut>
class WorkAwaiter {
 public:
  using Result = detail::WorkResultOf<F>;

  WorkAwaiter(WorkerPool& pool, QObject* owner, F fn, std::stop_token stop, AtOnce atOnce = {})
      : pool_(pool), owner_(owner), fn_(std::move(fn)), atOnce_(std::move(atOnce)), stop_(std::move(stop)),
        state_(std::make_shared<detail::WorkState<Result>>()) {}

  bool await_ready() const noexcept { return false; }

  template <class Promise>
  void await_suspend(std::coroutine_handle<Promise> handle) {
    detail::awaitWork(state_, owner_, handle);
    auto done = std::make_shared<detail::WorkDone<Result>>(state_);
    if constexpr (!std::is_same_v<AtOnce, detail::NoShortcut>) {
      if (!stop_.stop_requested() && !pool_.stopping()) {
        try {
          if (std::optional<Result> here = atOnce_()) {
            state_->value = std::move(here);
            return;  // `done` goes now: the coroutine resumes in a later turn
          }
        } catch (...) {
          state_->error = std::current_exception();
          return;
        }
      }
    }
    // A refused job is dropped at once, which ends the await.
    pool_.submit(detail::workJob<Result>(std::move(done), std::move(fn_), stop_));
  }

  // Nothing when the work was stopped before it ran, the pool was stopping, or the owner went away.
  std::optional<Result> await_resume() { return detail::workAnswer(*state_); }

 private:
  WorkerPool& pool_;
  QObject* owner_;
  F fn_;
  AtOnce atOnce_;
  std::stop_token stop_;
  std::shared_ptr<detail::WorkState<Result>> state_;
};

// Work put on the pool at once by startOnWorker(pool, fn), whose answer a main-thread coroutine takes later with
// `co_await work.answer(owner)`: what onWorker would give, at once when it has arrived, else in the turn it
// arrives. The work runs whether or not its answer is ever taken.
template <class R>
class StartedWork {
 public:
  explicit StartedWork(std::shared_ptr<detail::WorkState<R>> state) : state_(std::move(state)) {}

  class Awaiter {
   public:
    Awaiter(std::shared_ptr<detail::WorkState<R>> state, QObject* owner) : state_(std::move(state)), owner_(owner) {}
    bool await_ready() const noexcept { return state_->ended; }
    template <class Promise>
    void await_suspend(std::coroutine_handle<Promise> handle) {
      detail::awaitWork(state_, owner_, handle);
    }
    std::optional<R> await_resume() { return detail::workAnswer(*state_); }

   private:
    std::shared_ptr<detail::WorkState<R>> state_;
    QObject* owner_;
  };
  // Await once.
  Awaiter answer(QObject* owner) const { return Awaiter(state_, owner); }

 private:
  std::shared_ptr<detail::WorkState<R>> state_;
};

template <class F>
StartedWork<detail::WorkResultOf<std::decay_t<F>>> startOnWorker(WorkerPool& pool, F&& fn) {
  using Result = detail::WorkResultOf<std::decay_t<F>>;
  auto state = std::make_shared<detail::WorkState<Result>>();
  pool.submit(detail::workJob<Result>(std::make_shared<detail::WorkDone<Result>>(state), std::forward<F>(fn), {}));
  return StartedWork<Result>(std::move(state));
}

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

template <class A, class F>
WorkAwaiter<std::decay_t<F>, std::decay_t<A>> onWorkerUnless(WorkerPool& pool, QObject* owner, A&& atOnce, F&& fn,
                                                             std::stop_token stop = {}) {
  return WorkAwaiter<std::decay_t<F>, std::decay_t<A>>(pool, owner, std::forward<F>(fn), std::move(stop),
                                                       std::forward<A>(atOnce));
}

}  // namespace quv::app
