// OrderedPool: runs jobs on a few threads of its own and hands their results back in the order the jobs
// were given, so work spread over threads still gives a sequential answer. One thread (the owner) pushes
// jobs and takes results; the threads start with the second job, so a single job costs no thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

namespace quv {

template <typename Job, typename Result>
class OrderedPool {
 public:
  using Work = std::move_only_function<Result(Job& job)>;
  // Makes the work of one thread (and with it whatever that thread keeps between jobs); `stop` is
  // requested when the pool stops, and work in progress should then end soon.
  using MakeWork = std::function<Work(std::stop_token stop)>;

  // With no threads every job runs on the owner's thread when its result is taken.
  OrderedPool(unsigned threads, MakeWork makeWork) : threadCount_(threads), makeWork_(std::move(makeWork)) {}
  ~OrderedPool() {
    stop();
    threads_.clear();  // joins
  }
  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;

  // A thread is woken for every few jobs waiting rather than for each (waking costs more than a small
  // job; an awake thread goes on to the next job); `take` wakes them all for whatever is left.
  void push(Job job) {
    bool start = false, wake = false;
    {
      std::lock_guard guard(lock);
      if (stopping_) return;
      slots_.push_back(Slot{std::move(job), std::nullopt});
      start = threadCount_ > 0 && threads_.empty() && slots_.size() >= 2;
      wake = (slots_.size() - started_) % kWakeBatch == 0;
    }
    if (start) {
      for (unsigned i = 0; i < threadCount_; ++i) threads_.emplace_back([this] { serve(); });
    }
    if (wake) workReady_.notify_one();
  }

  // Jobs pushed and not yet taken.
  std::size_t pending() const {
    std::lock_guard guard(lock);
    return slots_.size();
  }

  // The oldest job's result when it is done; nothing while it runs or when no job is pending.
  std::optional<Result> tryTake() {
    std::lock_guard guard(lock);
    if (slots_.empty() || !slots_.front().result) return std::nullopt;
    return popFront();
  }

  // The oldest job's result, waiting for it; nothing when no job is pending or the pool has stopped
  // before the job began.
  std::optional<Result> take() {
    std::unique_lock guard(lock);
    if (slots_.empty()) return std::nullopt;
    if (!slots_.front().result && started_ == 0 && !stopping_ && threads_.empty()) {
      // No thread will take it: do it here.
      started_ = 1;
      Slot& slot = slots_.front();
      guard.unlock();
      if (!ownWork_) ownWork_ = makeWork_(stop_.get_token());
      Result result = ownWork_(slot.job);
      guard.lock();
      slot.result = std::move(result);
    }
    if (started_ < slots_.size()) workReady_.notify_all();
    resultReady_.wait(guard, [&] { return slots_.front().result || (stopping_ && started_ == 0); });
    if (!slots_.front().result) return std::nullopt;
    return popFront();
  }

  // Stops the jobs that run (through their stop token) and drops those that have not begun.
  void stop() {
    {
      std::lock_guard guard(lock);
      stopping_ = true;
    }
    stop_.request_stop();
    workReady_.notify_all();
    resultReady_.notify_all();
  }

 private:
  struct Slot {
    Job job;
    std::optional<Result> result;
  };

  // Under the lock.
  Result popFront() {
    Result result = std::move(*slots_.front().result);
    slots_.pop_front();
    if (started_ > 0) --started_;
    return result;
  }

  void serve() {
    Work work = makeWork_(stop_.get_token());
    std::unique_lock guard(lock);
    for (;;) {
      workReady_.wait(guard, [&] { return stopping_ || started_ < slots_.size(); });
      if (stopping_) return;
      // A deque keeps its elements in place as others are added or taken at the ends.
      Slot& slot = slots_[started_++];
      guard.unlock();
      Result result = work(slot.job);
      guard.lock();
      slot.result = std::move(result);
      if (&slot == &slots_.front()) resultReady_.notify_one();
    }
  }

  static constexpr std::size_t kWakeBatch = 8;

  const unsigned threadCount_;
  const MakeWork makeWork_;
  Work ownWork_;  // the owner's, when it does a job itself

  mutable std::mutex lock;
  std::condition_variable workReady_, resultReady_;
  std::deque<Slot> slots_;  // oldest first; those before `started_` have begun
  std::size_t started_ = 0;
  bool stopping_ = false;
  std::stop_source stop_;
  std::vector<std::jthread> threads_;  // last: joined before the rest goes
};

}  // namespace quv
