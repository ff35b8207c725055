// WorkerPool: threads for blocking work handed off by the main thread (file reads, engine calls, the pumps
// that carry engine channels into main-thread streams). Idle threads are reused and new ones made when all
// are busy, so a long-lived job never starves a short one. Destroying the pool (at quit) requests stop on
// every job and joins every thread; jobs still queued then are dropped unrun.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace quv::app {

class WorkerPool {
 public:
  // A job gets the pool's stop token, requested at quit.
  using Job = std::move_only_function<void(std::stop_token quitting)>;

  WorkerPool() = default;
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues the job; false (and the job dropped) once the pool is stopping.
  bool submit(Job job);
  // Requests stop on every job and joins the threads; further submits are refused. Called by the destructor.
  void stop();
  // Whether stop() has begun: a submit now is refused.
  bool stopping() const;
  std::size_t threadCount() const;

 private:
  void work(std::stop_token quitting);

  mutable std::mutex lock;
  std::condition_variable_any ready_;
  std::deque<Job> queue_;
  std::vector<std::jthread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
  std::stop_source quit_;
};

}  // namespace quv::app
