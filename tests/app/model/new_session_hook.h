// Acts on the first event stored for a session the test did not know yet, on the thread that stores it and
// before the store goes on: another instance can take a session's lock between its making and its opening.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "engine/session/session_store.h"

namespace quv::test {

class OnNewSession {
 public:
  OnNewSession(std::set<std::string> known, std::function<void(const std::string& id)> act)
      : state_(std::make_shared<State>()) {
    state_->known = std::move(known);
    state_->act = std::move(act);
    SessionAppendObserver::shared().set([state = state_](const std::string& id, const SessionEvent&) {
      std::lock_guard hold(state->lock);
      if (state->seen || state->known.contains(id)) return;
      state->seen = id;
      state->act(id);
    });
  }
  ~OnNewSession() { SessionAppendObserver::shared().set({}); }
  OnNewSession(const OnNewSession&) = delete;
  OnNewSession& operator=(const OnNewSession&) = delete;

  std::optional<std::string> id() const {
    std::lock_guard hold(state_->lock);
    return state_->seen;
  }

 private:
  struct State {
    std::mutex lock;
    std::set<std::string> known;
    std::function<void(const std::string&)> act;
    std::optional<std::string> seen;
  };
  std::shared_ptr<State> state_;
};

}  // namespace quv::test
