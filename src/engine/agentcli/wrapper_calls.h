// WrapperCalls: the waiting callers of a JSON-RPC session with a wrapped CLI, one per request id. A call waits
// until the first of its reply, its time-out, a stop on its token, a failed send or the end of the session takes it
// out of the table; that one resumes it, exactly once. The Codex and Copilot sessions share it.
#pragma once

#include <condition_variable>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

#include "engine/agentcli/wrapper_error.h"
#include "engine/base/timer.h"
#include "engine/json/json_value.h"

namespace quv {

template <class Id>
class WrapperCalls final : public std::enable_shared_from_this<WrapperCalls<Id>> {
 public:
  // A reply object as it came, or why none will.
  using Outcome = std::expected<JSONValue, WrapperError>;
  using Reason = std::function<WrapperError()>;

  // Time-outs run on `timers` (nothing: TimerService::shared()), which must outlive the table.
  static std::shared_ptr<WrapperCalls> make(TimerService* timers = nullptr) {
    return std::shared_ptr<WrapperCalls>(new WrapperCalls(timers ? *timers : TimerService::shared()));
  }

  // Waits for the reply to request `id`, which `send` writes once the caller is registered. A failed send ends the
  // wait with its error; after `timeout` seconds it ends with `expired()` (called on the timer thread, and only when
  // the time-out wins); a stop on `stop` ends it with the cancellation error. A closed table refuses at once.
  Outcome await(const Id& id, const std::function<std::expected<void, WrapperError>()>& send, double timeout,
                Reason expired, std::stop_token stop) {
    auto waiter = std::make_shared<Waiter>();
    {
      std::unique_lock guard(lock);
      if (closed_) {
        Reason reason = closed_;
        guard.unlock();
        return std::unexpected(reason());
      }
      if (stop.stop_requested()) return std::unexpected(WrapperError::cancellation());
      waiting_.insert_or_assign(id, waiter);
    }
    // Runs here at once when the stop came already, or on the stopping thread.
    std::stop_callback cancelled(stop, [this, &id] { resume(id, std::unexpected(WrapperError::cancellation())); });

    TimerService::Id timer = 0;
    if (auto sent = send(); !sent) {
      resume(id, std::unexpected(sent.error()));
    } else {
      timer = timers_.after(durationFromSeconds(timeout), [weak = this->weak_from_this(), id, expired] {
        auto self = weak.lock();
        if (!self) return;
        if (auto late = self->take(id)) late->resume(std::unexpected(expired()));
      });
    }
    Outcome outcome = waiter->wait();
    if (timer != 0) timers_.cancel(timer);
    return outcome;
  }

  // Hands `outcome` to the caller waiting under `id`; false when none does (it already ended, or never was).
  bool resume(const Id& id, Outcome outcome) {
    auto waiter = take(id);
    if (!waiter) return false;
    waiter->resume(std::move(outcome));
    return true;
  }

  // Ends every waiting call with `reason()`, computed for each.
  void failAll(const Reason& reason) {
    std::map<Id, std::shared_ptr<Waiter>> taken;
    {
      std::lock_guard guard(lock);
      taken.swap(waiting_);
    }
    for (auto& [id, waiter] : taken) waiter->resume(std::unexpected(reason()));
  }

  // Fails every waiting call and every later one with `reason()`.
  void close(Reason reason) {
    {
      std::lock_guard guard(lock);
      closed_ = reason;
    }
    failAll(reason);
  }

  bool waiting(const Id& id) const {
    std::lock_guard guard(lock);
    return waiting_.contains(id);
  }

 private:
  struct Waiter {
    std::mutex lock;
    std::condition_variable ready;
    std::optional<Outcome> outcome;

    void resume(Outcome value) {
      {
        std::lock_guard guard(lock);
        outcome = std::move(value);
      }
      ready.notify_all();
    }
    Outcome wait() {
      std::unique_lock guard(lock);
      ready.wait(guard, [this] { return outcome.has_value(); });
      return std::move(*outcome);
    }
  };

  explicit WrapperCalls(TimerService& timers) : timers_(timers) {}

  std::shared_ptr<Waiter> take(const Id& id) {
    std::lock_guard guard(lock);
    auto it = waiting_.find(id);
    if (it == waiting_.end()) return nullptr;
    auto waiter = std::move(it->second);
    waiting_.erase(it);
    return waiter;
  }

  TimerService& timers_;
  mutable std::mutex lock;  // waiting_, closed_
  std::map<Id, std::shared_ptr<Waiter>> waiting_;
  Reason closed_;
};

}  // namespace quv
