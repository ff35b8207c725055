/*
 * Runs work on one dedicated thread that drains a locked deque, while delayed work waits in a map
 * until the scheduler calls back. The thread holds the shared State block strongly and the
 * callbacks hold it weakly, so the loop can outlive the SerialQueue object. Blocking calls take
 * the same path: syncWork queues a wrapper and waits for its flag.
 */
#include "engine/base/serial_queue.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "engine/base/timer.h"

namespace quv {

struct SerialQueue::State {
  std::string name;
  Scheduler scheduler;
  std::mutex lock;
  std::condition_variable changed;
  std::deque<Work> queued;
  std::map<std::uint64_t, Work> delayed;  // by token, until due
  std::uint64_t nextToken = 1;
  bool closing = false;
  std::thread::id threadID;
  std::thread thread;

  // The thread's loop: runs queued work until the queue closes and nothing is left.
  static void run(const std::shared_ptr<State>& self) {
    std::unique_lock g(self->lock);
    for (;;) {
      self->changed.wait(g, [&] { return self->closing || !self->queued.empty(); });
      // An empty deque gets past the wait only when closing is set, so items still queued at close
      // run first.
      if (self->queued.empty()) return;
      Work work = std::move(self->queued.front());
      self->queued.pop_front();
      // Work runs unlocked because it may call async, after or onQueue, which take this same
      // non-recursive mutex.
      g.unlock();
      try {
        work();
      } catch (...) {
      }
      work = nullptr;  // captures die off the lock too
      g.lock();
    }
  }
};

SerialQueue::SerialQueue(std::string name, Scheduler scheduler) : state_(std::make_shared<State>()) {
  state_->name = std::move(name);
  state_->scheduler = scheduler ? std::move(scheduler) : Scheduler([](std::chrono::nanoseconds delay, Work fire) {
    TimerService::shared().after(delay, std::move(fire));
  });
  std::lock_guard g(state_->lock);  // the thread reads threadID only under the lock
  state_->thread = std::thread([self = state_] {
    ::pthread_setname_np(::pthread_self(), self->name.substr(0, 15).c_str());
    State::run(self);
  });
  state_->threadID = state_->thread.get_id();
}

SerialQueue::~SerialQueue() {
  // Declared outside the locked scope so that the dropped captures are destroyed off the lock.
  std::map<std::uint64_t, Work> dropped;
  {
    std::lock_guard g(state_->lock);
    state_->closing = true;
    dropped.swap(state_->delayed);
  }
  state_->changed.notify_all();
  // A thread cannot join itself; once detached, it finishes on its own reference to State.
  if (onQueue()) {
    state_->thread.detach();
  } else {
    state_->thread.join();
  }
}

const std::string& SerialQueue::name() const { return state_->name; }

bool SerialQueue::onQueue() const {
  std::lock_guard g(state_->lock);
  return std::this_thread::get_id() == state_->threadID;
}

void SerialQueue::async(Work work) {
  if (!work) return;
  {
    std::lock_guard g(state_->lock);
    state_->queued.push_back(std::move(work));
  }
  state_->changed.notify_one();
}

void SerialQueue::after(std::chrono::nanoseconds delay, Work work) {
  if (!work) return;
  std::uint64_t token;
  {
    std::lock_guard g(state_->lock);
    if (state_->closing) return;
    token = state_->nextToken++;
    state_->delayed.emplace(token, std::move(work));
  }
  // The scheduler holds the queue weakly: work that comes due after the queue is gone is dropped.
  std::weak_ptr<State> weak = state_;
  // Called off the lock and after the work is stored under its token, so a scheduler that fires at
  // once can lock and find it.
  state_->scheduler(delay, [weak, token] {
    auto self = weak.lock();
    if (!self) return;
    {
      std::lock_guard g(self->lock);
      auto it = self->delayed.find(token);
      if (it == self->delayed.end() || self->closing) return;
      self->queued.push_back(std::move(it->second));
      self->delayed.erase(it);
    }
    self->changed.notify_one();
  });
}

// Needs work that does not throw: an exception would skip setting done and the wait would never
// end, which is why sync catches inside its lambdas.
void SerialQueue::syncWork(const Work& work) {
  std::mutex doneLock;
  std::condition_variable doneChanged;
  bool done = false;
  async([&] {
    work();
    // Notifying under doneLock keeps the waiter from returning and destroying these locals before
    // notify_all is through.
    std::lock_guard g(doneLock);
    done = true;
    doneChanged.notify_all();
  });
  std::unique_lock g(doneLock);
  doneChanged.wait(g, [&] { return done; });
}

}  // namespace quv
