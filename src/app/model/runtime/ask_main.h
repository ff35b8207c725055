// askMain: an engine callback that must wait for the app (an approval, a question) blocks its worker thread
// while the main thread works out the answer, maybe over several event-loop turns (a sheet the user answers).
// The main thread never blocks: it gets a MainReply it answers whenever it is ready.
#pragma once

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
  auto state = std::make_shared<detail::AskState<R>>();
  {
    // The question lives in the posted call: if the app drops the call unrun, the reply goes with it.
    MainReply<R> reply(state);
    postToMain([ask = std::move(ask), reply = std::move(reply)]() mutable { ask(std::move(reply)); });
  }
  std::unique_lock g(state->lock);
  state->answered.wait(g, stop, [&] { return state->done; });
  if (!state->done) return std::nullopt;
  return std::move(state->answer);
}

}  // namespace quv::app
