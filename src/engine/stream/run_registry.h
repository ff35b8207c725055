// RunRegistry: the process-wide home of the engine's worker threads (agent runs and the providers'
// stream pumps). A worker leaves the registry by itself when its work returns; at quit every worker is
// asked to stop and the registry waits for them, up to a time-out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>

namespace quv {

class RunRegistry {
 public:
  using Work = std::function<void(std::stop_token)>;

  static RunRegistry& shared();
  RunRegistry() = default;
  ~RunRegistry();
  RunRegistry(const RunRegistry&) = delete;
  RunRegistry& operator=(const RunRegistry&) = delete;

  // Runs `work` on a new thread; its token is stopped by stopAll().
  void start(Work work);
  // Workers still running.
  std::size_t active() const;
  // Waits (real time) until no worker runs; false when the time-out came first.
  bool waitIdle(std::chrono::milliseconds timeout) const;
  // Asks every worker to stop and waits for them as waitIdle does.
  bool stopAll(std::chrono::milliseconds timeout);

 private:
  struct Worker {
    std::stop_source stop;
    std::thread thread;
  };
  void finished(std::uint64_t id);

  mutable std::mutex lock;
  mutable std::condition_variable idle_;
  std::map<std::uint64_t, Worker> workers_;
  std::uint64_t nextId_ = 1;
};

}  // namespace quv
