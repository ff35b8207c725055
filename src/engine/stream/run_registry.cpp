#include "engine/stream/run_registry.h"

#include <utility>

namespace quv {

RunRegistry& RunRegistry::shared() {
  // Never destroyed: workers may still be leaving while static objects go away at exit.
  static auto* registry = new RunRegistry;
  return *registry;
}

RunRegistry::~RunRegistry() { stopAll(std::chrono::seconds(5)); }

void RunRegistry::start(Work work) {
  std::lock_guard g(lock);
  const std::uint64_t id = nextId_++;
  Worker& w = workers_[id];
  std::stop_token token = w.stop.get_token();
  // The thread cannot reach finished() before this lock is released, so its entry is complete then.
  w.thread = std::thread([this, id, token, work = std::move(work)]() mutable {
    {
      Work mine = std::move(work);
      mine(token);
    }
    finished(id);
  });
}

void RunRegistry::finished(std::uint64_t id) {
  std::thread self;
  {
    std::lock_guard g(lock);
    auto it = workers_.find(id);
    if (it == workers_.end()) return;
    self = std::move(it->second.thread);
    workers_.erase(it);
    // Told under the lock: a waiter that sees no workers may destroy the registry as soon as it can take
    // the lock again, so nothing of it is touched once the lock is released.
    idle_.notify_all();
  }
  if (self.joinable()) self.detach();
}

std::size_t RunRegistry::active() const {
  std::lock_guard g(lock);
  return workers_.size();
}

bool RunRegistry::waitIdle(std::chrono::milliseconds timeout) const {
  std::unique_lock g(lock);
  return idle_.wait_for(g, timeout, [&] { return workers_.empty(); });
}

bool RunRegistry::stopAll(std::chrono::milliseconds timeout) {
  {
    std::lock_guard g(lock);
    for (auto& [id, w] : workers_) w.stop.request_stop();
  }
  return waitIdle(timeout);
}

}  // namespace quv
