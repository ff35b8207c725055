// WrapperRace<T>: hands the outcome of work running on another thread to one waiter, and lets that waiter give up
// when its stop token fires. A value that arrives after the waiter gave up goes to the waiter's `late` function (the
// pool kills a process nobody waits for any more), so every value is taken exactly once: by the waiter or by `late`.
//
// The waiter wakes exactly once. `late` and `onCancel` run after the race's lock is released.
#pragma once

#include <condition_variable>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

#include "engine/agentcli/wrapper_error.h"

namespace quv {

template <class T>
class WrapperRace {
 public:
  using Outcome = std::expected<T, WrapperError>;
  using Late = std::function<void(T)>;
  using OnCancel = std::function<void()>;

  // Delivers the outcome: to the waiter, to be stored for a wait still to come, or, when the waiter gave up, a value to
  // `late` (an error is dropped then).
  void finish(Outcome outcome) {
    Late late;
    bool woke = false;
    bool stray = false;
    {
      std::lock_guard guard(lock);
      if (delivered_) return;  // a second outcome has no taker
      delivered_ = true;
      if (gaveUp_) {
        late = std::move(late_);
        stray = true;
      } else if (waiting_) {
        waiting_ = false;
        handed_ = std::move(outcome);
        woke = true;
      } else {
        result_ = std::move(outcome);
      }
    }
    if (woke) {
      ready_.notify_all();
    } else if (stray && late && outcome) {
      late(std::move(*outcome));
    }
  }

  // Waits for the outcome. When `stop` is or becomes requested before it arrives, gives the cancellation error at once
  // and calls `onCancel`; a value that arrives later goes to `late`.
  Outcome wait(Late late, OnCancel onCancel, std::stop_token stop) {
    {
      std::lock_guard guard(lock);
      late_ = std::move(late);
    }
    // Runs on the thread that requests the stop, or here at once when the stop was requested already.
    std::stop_callback cancelled(stop, [this, &onCancel] {
      bool woke = false;
      {
        std::lock_guard guard(lock);
        if (!result_) {
          gaveUp_ = true;
          if (waiting_) {
            waiting_ = false;
            handed_ = Outcome(std::unexpected(WrapperError::cancellation()));
            woke = true;
          }
        }
      }
      if (woke) ready_.notify_all();
      if (onCancel) onCancel();
    });
    std::unique_lock guard(lock);
    if (result_) return take(result_);
    if (gaveUp_ || stop.stop_requested()) {
      gaveUp_ = true;
      return std::unexpected(WrapperError::cancellation());
    }
    waiting_ = true;
    ready_.wait(guard, [this] { return handed_.has_value(); });
    return take(handed_);
  }

 private:
  static Outcome take(std::optional<Outcome>& slot) {
    Outcome out = std::move(*slot);
    slot.reset();
    return out;
  }

  std::mutex lock;
  std::condition_variable ready_;
  bool waiting_ = false;            // a waiter is blocked for `handed_`
  std::optional<Outcome> handed_;   // what the blocked waiter wakes with
  std::optional<Outcome> result_;   // an outcome that came before the waiter
  bool gaveUp_ = false;             // the waiter stopped waiting
  bool delivered_ = false;          // finish() was called
  Late late_;
};

}  // namespace quv
