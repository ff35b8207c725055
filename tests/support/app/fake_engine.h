// A fake engine that plays scripted EngineEvent streams: each play() runs on a thread of its own and pushes the
// script's events in order into a channel, as a run of the engine does. A script may hold its stream open
// after its events until the consumer cancels, and the fake tells when a producer saw that cancellation.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/base/channel.h"
#include "engine/session/engine_event.h"

namespace quv::test {

class FakeEngine {
 public:
  struct Script {
    std::vector<EngineEvent> events;
    bool holdOpen = false;  // after the events, wait for the consumer's cancel instead of closing
  };

  FakeEngine() = default;
  ~FakeEngine();  // cancels nothing: waits for every producer (a held-open one ends when its consumer goes)

  Receiver<EngineEvent> play(Script script);
  // How many producers saw their consumer cancel, and waiting for that (bounded in real time).
  int cancelled() const;
  bool waitCancelled(int count, std::chrono::milliseconds patience = std::chrono::seconds(30)) const;

 private:
  mutable std::mutex lock;
  mutable std::condition_variable changed_;
  int cancelled_ = 0;
  std::vector<std::jthread> producers_;
};

// A text delta event, the commonest scripted event.
EngineEvent textEvent(std::string text);

}  // namespace quv::test
