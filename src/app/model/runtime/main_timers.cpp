/*
 * A timer's state is shared between threads through one Shared block: the MainTimer handle owns
 * it, while the service's callback and the made_ list hold it weakly. A firing starts on the timer
 * thread, marks itself queued and posts to the main thread, where the state is checked again
 * before the callback runs. Only `queued` is written on both threads.
 */
#include "app/model/runtime/main_timers.h"

#include <atomic>
#include <utility>

#include "app/model/runtime/main_thread.h"

namespace quv::app {

struct MainTimer::Shared {
  // Main thread only: the handle clears it when stopped; a queued firing checks it before running.
  bool live = true;
  bool repeating = false;
  // Set for single-shot timers only; it makes active() and pending() drop a timer whose handle
  // still exists.
  bool firedOnce = false;
  QPointer<QObject> context;
  // Tells a timer made without a context from one whose context was destroyed, since `context` is
  // null in both cases.
  bool hasContext = false;
  std::function<void()> fn;
  // Set on the timer thread while a firing is queued, so a slow main thread gets one firing, not a pile.
  std::atomic<bool> queued{false};
};

MainTimer::MainTimer(TimerService* service, TimerService::Id id, std::shared_ptr<Shared> shared)
    : service_(service), id_(id), shared_(std::move(shared)) {}

// The source is left with no service, id 0 and no state, so its destructor's stop() does nothing.
MainTimer::MainTimer(MainTimer&& o) noexcept
    : service_(std::exchange(o.service_, nullptr)), id_(std::exchange(o.id_, 0)), shared_(std::move(o.shared_)) {}

MainTimer& MainTimer::operator=(MainTimer&& o) noexcept {
  if (this != &o) {
    stop();
    service_ = std::exchange(o.service_, nullptr);
    id_ = std::exchange(o.id_, 0);
    shared_ = std::move(o.shared_);
  }
  return *this;
}

MainTimer::~MainTimer() { stop(); }

void MainTimer::stop() {
  // Needed besides the reset below: a callback that stops its own timer runs while the posted call
  // still holds the state.
  if (shared_) shared_->live = false;
  if (service_ != nullptr && id_ != 0) service_->cancel(id_);
  service_ = nullptr;
  id_ = 0;
  shared_.reset();
}

bool MainTimer::active() const {
  return shared_ && shared_->live && (shared_->repeating || !shared_->firedOnce);
}

MainTimers::MainTimers(Clock& clock) : clock_(clock), service_(std::make_unique<TimerService>(clock)) {}

MainTimers::~MainTimers() = default;

MainTimer MainTimers::after(std::chrono::nanoseconds delay, QObject* context, std::function<void()> fn) {
  return start(false, delay, context, std::move(fn));
}

MainTimer MainTimers::every(std::chrono::nanoseconds interval, QObject* context, std::function<void()> fn) {
  return start(true, interval, context, std::move(fn));
}

std::size_t MainTimers::pending() const {
  QUV_REQUIRE_MAIN_THREAD();
  std::erase_if(made_, [](const std::weak_ptr<MainTimer::Shared>& weak) {
    const auto timer = weak.lock();
    return !timer || !timer->live || (!timer->repeating && timer->firedOnce);
  });
  return made_.size();
}

MainTimer MainTimers::start(bool repeating, std::chrono::nanoseconds delay, QObject* context,
                            std::function<void()> fn) {
  QUV_REQUIRE_MAIN_THREAD();
  auto shared = std::make_shared<MainTimer::Shared>();
  shared->repeating = repeating;
  shared->context = context;
  shared->hasContext = context != nullptr;
  shared->fn = std::move(fn);
  auto fire = [weak = std::weak_ptr<MainTimer::Shared>(shared)] {
    auto s = weak.lock();
    // With a 100 ms interval and the main thread blocked for 350 ms, the firing at 100 queues and
    // those at 200 and 300 return here.
    if (!s || s->queued.exchange(true)) return;
    postToMain([weak] {
      auto s = weak.lock();
      if (!s) return;
      // Cleared before the callback, so a firing that falls due while it runs can queue the next
      // one.
      s->queued = false;
      if (!s->live || (s->hasContext && !s->context)) return;
      if (!s->repeating) {
        if (s->firedOnce) return;
        s->firedOnce = true;
      }
      auto fn = s->fn;  // the callback may stop its own timer
      fn();
    });
  };
  made_.push_back(shared);
  // The state is filled in by now, because `fire` may run on the timer thread before this call
  // returns.
  const TimerService::Id id = repeating ? service_->every(delay, fire) : service_->after(delay, fire);
  return MainTimer(service_.get(), id, std::move(shared));
}

}  // namespace quv::app
