// Helpers for the session-list tests: writing to a stored transcript, reading a transcript's texts, a gate
// that holds one session's reads on the worker, and waiting for the shown session's read.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/model/app_model.h"
#include "model_fixture.h"
#include "support/app/event_loop.h"

namespace quv::test {

// Appends a user message to a stored session.
inline void say(const ModelFixture& f, const std::string& id, const std::string& text) {
  SessionStore store(f.t->env.paths.dataRoot);
  ASSERT_TRUE(store.append(SessionEvent::message(Message{Role::user, {TextBlock{text}}}), id));
}

// The user and notice texts of a transcript, in order.
inline std::vector<std::string> texts(const ChatTranscript& transcript) {
  std::vector<std::string> got;
  for (const ChatItem& item : transcript.items()) {
    if (const auto* user = std::get_if<ChatItem::User>(&item.kind)) got.push_back(user->text);
    if (const auto* notice = std::get_if<ChatItem::Notice>(&item.kind)) got.push_back(notice->text);
  }
  return got;
}

// Holds the reads of the chosen sessions on the worker until released; `during` runs there while held. Declare
// it after the fixture: going away, it lets held reads finish before the pool is joined.
class ReadGate {
 public:
  void hold(const std::string& id) { state_->held.insert(id); }
  std::function<void(const std::string&)> gate(std::function<void()> during = {}) {
    return [state = state_, during = std::move(during)](const std::string& id) {
      if (!state->held.contains(id)) return;
      if (during) during();
      std::unique_lock guard(state->lock);
      state->entered = true;
      state->changed.notify_all();
      // Bounded, so a failing test cannot leave the pool unjoinable.
      state->changed.wait_for(guard, std::chrono::seconds(60), [&] { return state->released; });
    };
  }
  // Waits on the test's thread until a held read reached the gate.
  bool waitEntered() {
    std::unique_lock guard(state_->lock);
    return state_->changed.wait_for(guard, std::chrono::seconds(30), [&] { return state_->entered; });
  }
  void release() {
    std::lock_guard guard(state_->lock);
    state_->released = true;
    state_->changed.notify_all();
  }
  ~ReadGate() { release(); }

 private:
  struct State {
    std::set<std::string> held;  // set before the first read, then only read
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Waits until the shown session is no longer being read.
inline bool shown(ModelFixture& f) {
  return pumpUntil([&] { return !f.model->isOpening(); });
}

inline int reads(const ModelFixture& f) {
  return static_cast<int>(f.setup.log->only({"timing: session.read"}).size());
}

}  // namespace quv::test
