/*
 * Plays each script on its own producer thread, which pushes into a channel and then closes it or
 * records that the consumer cancelled.
 */
#include "support/app/fake_engine.h"

#include <utility>

namespace quv::test {

FakeEngine::~FakeEngine() {
  // The threads are joined when this vector goes, after the lock is released. Joining under the
  // lock would deadlock with a producer that needs it to count its cancellation.
  std::vector<std::jthread> producers;
  {
    std::lock_guard g(lock);
    producers.swap(producers_);
  }
}

Receiver<EngineEvent> FakeEngine::play(Script script) {
  auto [sender, receiver] = makeChannel<EngineEvent>();
  std::lock_guard g(lock);
  producers_.emplace_back([this, sender = std::move(sender), script = std::move(script)] {
    for (auto& event : script.events) {
      if (!sender.push(std::move(event))) break;
    }
    if (script.holdOpen) {
      std::mutex waitLock;
      std::condition_variable_any never;
      std::unique_lock w(waitLock);
      // The predicate is never true, so only the sender's stop token ends this wait.
      never.wait(w, sender.stopToken(), [] { return false; });
    }
    if (sender.cancelled()) {
      std::lock_guard g2(lock);
      ++cancelled_;
      changed_.notify_all();
      return;
    }
    sender.close();
  });
  // A structured binding is not moved implicitly on return.
  return std::move(receiver);
}

int FakeEngine::cancelled() const {
  std::lock_guard g(lock);
  return cancelled_;
}

bool FakeEngine::waitCancelled(int count, std::chrono::milliseconds patience) const {
  std::unique_lock g(lock);
  return changed_.wait_for(g, patience, [&] { return cancelled_ >= count; });
}

EngineEvent textEvent(std::string text) { return EngineEvent{EngineEvent::TextDelta{std::move(text)}}; }

}  // namespace quv::test
