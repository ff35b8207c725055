// askMain: an engine callback that must wait for the app (an approval, a question) blocks its worker thread
// while the main thread works out the answer, maybe over several event-loop turns (a sheet the user answers).
// The main thread never blocks: it gets a MainReply it answers whenever it is ready.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

#include "app/model/runtime/main_thread.h"

namespace quv::app {

namespace detail {
template <class R>
struct AskState {
  std::mutex lock;
  std::condition_variable_any answered;
  std::optional<R> answer;
  bool done = false;  // answered, or every reply dropped unanswered
  // Set before the question is posted and read when it is asked: the event queue orders the two already; the
  // flag says so in a way the thread sanitizer sees too.
  std::atomic<bool> posted{false};

  void finish(std::optional<R> value) {
    {
      std::lock_guard g(lock);
      if (done) return;
      done = true;
      answer = std::move(value);
    }
    answered.notify_all();
  }
};

// Shared by every copy of one MainReply: the last copy to go unanswered ends the wait with nothing.
template <class R>
struct AskLife {
  explicit AskLife(std::shared_ptr<AskState<R>> s) : state(std::move(s)) {}
  AskLife(const AskLife&) = delete;
  AskLife& operator=(const AskLife&) = delete;
  ~AskLife() { state->finish(std::nullopt); }
  std::shared_ptr<AskState<R>> state;
};

// Ends the wait with nothing when the posted question is dropped before it is asked.
template <class R>
struct AskGuard {
  explicit AskGuard(std::shared_ptr<AskState<R>> s) : state(std::move(s)) {}
  AskGuard(const AskGuard&) = delete;
  AskGuard& operator=(const AskGuard&) = delete;
  ~AskGuard() {
    if (state) state->finish(std::nullopt);
  }
  std::shared_ptr<AskState<R>> state;
};
}  // namespace detail

// The main thread's side of one question; copies answer the same question, and only the first answer counts.
template <class R>
class MainReply {
 public:
  explicit MainReply(std::shared_ptr<detail::AskState<R>> state)
      : life_(std::make_shared<detail::AskLife<R>>(std::move(state))) {}
  void answer(R value) const { life_->state->finish(std::move(value)); }
  // Whether the asking side still waits (it stops waiting when its token is stopped).
  bool waiting() const {
    std::lock_guard g(life_->state->lock);
    return !life_->state->done;
  }

 private:
  std::shared_ptr<detail::AskLife<R>> life_;
};

// Called on a worker thread: runs `ask(reply)` on the main thread and blocks until the reply is answered. Gives
// nothing when `stop` is requested first, when every copy of the reply is dropped unanswered, or when the app
// quits before the question is asked. Never call it on the main thread (it would wait on itself).
template <class R>
std::optional<R> askMain(std::function<void(MainReply<R>)> ask, std::stop_token stop = {}) {
  if (isMainThread()) qFatal("askMain: called on the main thread, which must never block");
  if (QCoreApplication::instance() == nullptr) return std::nullopt;
  auto state = std::make_shared<detail::AskState<R>>();
  // Held from before the question is posted until the wait releases it, so the main thread's first look at
  // the state always follows this thread's making of it.
  std::unique_lock g(state->lock);
  // The question lives in the posted call: if the app drops the call unrun, the guard ends the wait.
  state->posted.store(true, std::memory_order_release);
  postToMain([ask = std::move(ask), guard = std::make_shared<detail::AskGuard<R>>(state)] {
    (void)guard->state->posted.load(std::memory_order_acquire);
    ask(MainReply<R>(std::exchange(guard->state, nullptr)));
  });
  state->answered.wait(g, stop, [&] { return state->done; });
  if (!state->done) return std::nullopt;
  return std::move(state->answer);
}

}  // namespace quv::app
