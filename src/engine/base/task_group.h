// TaskGroup: at most N children at once, each on a thread of its own with a stop token chained to the
// caller's, their results handed back in the order they finish (OrderedPool keeps the order given). The
// owner starts children and takes results from one thread; every child is joined when the group goes.
//
//   TaskGroup<int> group(8, stop);
//   group.start([](std::stop_token stop) { return work(stop); });
//   while (auto done = group.next()) use(*done);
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

template <typename Result>
class TaskGroup {
 public:
  using Work = std::move_only_function<Result(std::stop_token stop)>;

  // A stop of `caller` stops every child (and the group's own stop() does the same).
  TaskGroup(std::size_t limit, std::stop_token caller)
      : limit_(limit == 0 ? 1 : limit), chained_(std::move(caller), Chain{&source_}) {}
  // Waits for every child; their results are dropped.
  ~TaskGroup() { threads_.clear(); }
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  std::size_t limit() const { return limit_; }
  // Children started whose results were not taken yet.
  std::size_t running() const { return started_ - taken_; }
  // Whether another child may start now.
  bool hasRoom() const { return running() < limit_; }
  bool stopped() const { return source_.stop_requested(); }
  void stop() { source_.request_stop(); }

  // Starts a child when there is room; false when the group is full.
  bool start(Work work) {
    if (!hasRoom()) return false;
    ++started_;
    threads_.emplace_back([this, work = std::move(work)]() mutable {
      Result result = work(source_.get_token());
      {
        std::lock_guard guard(lock);
        done_.push_back(std::move(result));
      }
      finished_.notify_one();
    });
    return true;
  }

  // The next result in the order the children finished; waits for one while any runs, nothing when none is
  // left to take.
  std::optional<Result> next() {
    if (running() == 0) return std::nullopt;
    std::unique_lock guard(lock);
    finished_.wait(guard, [this] { return !done_.empty(); });
    Result result = std::move(done_.front());
    done_.pop_front();
    ++taken_;
    return result;
  }

 private:
  struct Chain {
    std::stop_source* source;
    void operator()() const { source->request_stop(); }
  };

  const std::size_t limit_;
  std::stop_source source_;
  std::stop_callback<Chain> chained_;
  std::mutex lock;
  std::condition_variable finished_;
  std::deque<Result> done_;
  std::size_t started_ = 0;
  std::size_t taken_ = 0;
  std::vector<std::jthread> threads_;  // last: joined before the rest goes
};

}  // namespace quv
