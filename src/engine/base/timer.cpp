#include "engine/base/timer.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <queue>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

namespace quv {

namespace {
// Longer delays are treated as this one, which keeps due times from overflowing the clock.
constexpr std::chrono::nanoseconds kFarAway = longestSleep;
}  // namespace

struct TimerService::Impl {
  struct Job {
    std::shared_ptr<Callback> fn;
    std::chrono::nanoseconds interval{0};  // zero for one-shot work
    MonoTime due;
    std::uint64_t stamp = 0;  // matches the heap entry that is current for this job
  };
  struct Due {
    MonoTime when;
    std::uint64_t stamp;
    Id id;
    bool operator>(const Due& o) const { return when != o.when ? when > o.when : stamp > o.stamp; }
  };

  explicit Impl(Clock& clock) : clock(clock) {}

  Clock& clock;
  std::mutex lock;
  std::condition_variable changed;   // work added to an empty heap, or stopping
  std::stop_source interrupt;        // ends the wait for the next due time: new work, or stopping
  std::condition_variable finished;  // a callback returned
  std::priority_queue<Due, std::vector<Due>, std::greater<>> heap;
  std::unordered_map<Id, Job> jobs;
  Id nextId = 1;
  std::uint64_t nextStamp = 1;
  Id running = 0;
  bool stopping = false;
  std::thread thread;

  Id add(std::chrono::nanoseconds delay, std::chrono::nanoseconds interval, Callback fn) {
    if (!fn) throw std::invalid_argument("TimerService: empty callback");
    delay = std::clamp(delay, std::chrono::nanoseconds::zero(), kFarAway);
    interval = std::min(interval, kFarAway);
    Id id;
    {
      std::lock_guard g(lock);
      id = nextId++;
      Job job{std::make_shared<Callback>(std::move(fn)), interval, clock.monotonic() + delay, nextStamp++};
      heap.push({job.due, job.stamp, id});
      jobs.emplace(id, std::move(job));
      interrupt.request_stop();
    }
    changed.notify_one();
    return id;
  }

  void loop() {
    std::unique_lock g(lock);
    while (!stopping) {
      if (heap.empty()) {
        changed.wait(g);
        continue;
      }
      const Due next = heap.top();
      auto it = jobs.find(next.id);
      if (it == jobs.end() || it->second.stamp != next.stamp) {  // cancelled or rescheduled
        heap.pop();
        continue;
      }
      if (next.when > clock.monotonic()) {
        const std::stop_token wake = interrupt.get_token();
        g.unlock();
        // Until the due time itself: time that moves before the sleep begins still counts.
        clock.sleepUntil(next.when, wake);
        g.lock();
        if (interrupt.stop_requested()) interrupt = std::stop_source();
        continue;
      }
      heap.pop();
      std::shared_ptr<Callback> fn = it->second.fn;
      if (it->second.interval == std::chrono::nanoseconds::zero()) jobs.erase(it);
      running = next.id;
      g.unlock();
      (*fn)();
      fn.reset();  // whatever the callback holds goes before cancel() returns
      g.lock();
      running = 0;
      auto again = jobs.find(next.id);
      if (again != jobs.end()) {
        // Repeating work keeps its rhythm but never tries to catch up on runs it missed.
        Job& job = again->second;
        const auto now = clock.monotonic();
        job.due += job.interval;
        if (job.due <= now) job.due = now + job.interval;
        job.stamp = nextStamp++;
        heap.push({job.due, job.stamp, next.id});
      }
      finished.notify_all();
    }
  }
};

TimerService& TimerService::shared() {
  // Never destroyed: work may still be scheduled while statics are torn down at exit, and a forked
  // child that calls exit() has no timer thread to join.
  static TimerService* service = new TimerService(Clock::system());
  return *service;
}

TimerService::TimerService(Clock& clock) : impl_(new Impl(clock)) {
  impl_->thread = std::thread([this] { impl_->loop(); });
}

TimerService::~TimerService() {
  {
    std::lock_guard g(impl_->lock);
    impl_->stopping = true;
    impl_->interrupt.request_stop();
  }
  impl_->changed.notify_all();
  if (impl_->thread.get_id() == std::this_thread::get_id()) {
    // Destroyed from one of its own callbacks (an exit from a callback): the thread cannot join
    // itself, and the Impl must outlive the loop that is still on the stack.
    impl_->thread.detach();
    return;
  }
  impl_->thread.join();
  delete impl_;
}

TimerService::Id TimerService::after(std::chrono::nanoseconds delay, Callback fn) {
  return impl_->add(delay, std::chrono::nanoseconds::zero(), std::move(fn));
}

TimerService::Id TimerService::every(std::chrono::nanoseconds interval, Callback fn) {
  if (interval <= std::chrono::nanoseconds::zero()) throw std::invalid_argument("TimerService: interval must be positive");
  return impl_->add(interval, interval, std::move(fn));
}

void TimerService::cancel(Id id) {
  std::unique_lock g(impl_->lock);
  impl_->jobs.erase(id);
  if (std::this_thread::get_id() == impl_->thread.get_id()) return;  // from a callback: nothing to wait for
  impl_->finished.wait(g, [&] { return impl_->running != id; });
}

}  // namespace quv
