/*
 * Jobs pass through one locked queue to threads that submit starts on demand; stop takes both out
 * under the lock and joins outside it.
 */
#include "app/model/runtime/worker_pool.h"

#include <utility>

namespace quv::app {

WorkerPool::~WorkerPool() { stop(); }

bool WorkerPool::stopping() const {
  std::lock_guard g(lock);
  return stopping_;
}

bool WorkerPool::submit(Job job) {
  {
    std::lock_guard g(lock);
    if (stopping_) return false;
    queue_.push_back(std::move(job));
    // A woken thread still counts as idle until it takes its job, so idle threads are compared
    // with all queued jobs: one idle thread and two jobs give 1 < 2, and another thread starts.
    if (idle_ < queue_.size()) {
      threads_.emplace_back([this](std::stop_token) { work(quit_.get_token()); });
      ++idle_;  // the new thread counts as idle until it takes a job
    }
  }
  ready_.notify_one();
  return true;
}

void WorkerPool::stop() {
  std::vector<std::jthread> threads;
  std::deque<Job> dropped;
  {
    std::lock_guard g(lock);
    stopping_ = true;
    // Swapped out so the join runs without the lock, which a worker needs to leave its loop.
    threads.swap(threads_);
    dropped.swap(queue_);
  }
  quit_.request_stop();
  ready_.notify_all();
  threads.clear();  // joins
}

std::size_t WorkerPool::threadCount() const {
  std::lock_guard g(lock);
  return threads_.size();
}

void WorkerPool::work(std::stop_token quitting) {
  std::unique_lock g(lock);
  while (true) {
    ready_.wait(g, quitting, [&] { return !queue_.empty(); });
    // A stop also ends the wait, possibly with an empty queue, so this comes before front().
    if (quitting.stop_requested()) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    --idle_;
    g.unlock();
    job(quitting);
    job = nullptr;  // the job's captures go before the thread counts as idle again
    g.lock();
    ++idle_;
  }
}

}  // namespace quv::app
