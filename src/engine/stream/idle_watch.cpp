#include "engine/stream/idle_watch.h"

#include <cmath>

namespace quv {

IdleWatch::IdleWatch(double idle, std::shared_ptr<Clock> clock)
    : idle_(std::isfinite(idle) ? idle : 0), limit_(durationFromSeconds(idle_)), clock_(std::move(clock)) {}

IdleWatch::~IdleWatch() { stop(); }

void IdleWatch::setReader(std::stop_source reader) {
  bool cancelNow = false;
  {
    std::lock_guard g(lock);
    reader_ = reader;
    cancelNow = fired_;
  }
  if (cancelNow) reader.request_stop();
}

void IdleWatch::arm() {
  std::lock_guard g(lock);
  if (!(idle_ > 0) || armed_ || stopped_) return;
  armed_ = true;
  quietSince_ = clock_->monotonic();
  watchdog_ = std::jthread([this](std::stop_token token) { watch(std::move(token)); });
}

void IdleWatch::progress() {
  std::lock_guard g(lock);
  quietSince_ = clock_->monotonic();
  overdue_ = false;
}

void IdleWatch::beginWait() {
  std::optional<std::stop_source> reader;
  {
    std::lock_guard g(lock);
    waiting_ = true;
    // The check came due while this line was handled and it carried no content: the quiet time is over
    // now, not a whole limit after that check.
    if (overdue_ && !fired_ && !stopped_ && clock_->monotonic() - quietSince_ >= limit_) {
      fired_ = true;
      reader = reader_;
    }
  }
  if (reader) reader->request_stop();
}

void IdleWatch::endWait() {
  std::lock_guard g(lock);
  waiting_ = false;
}

void IdleWatch::stop() {
  std::jthread watchdog;
  {
    std::lock_guard g(lock);
    stopped_ = true;
    watchdog = std::move(watchdog_);
  }
  if (watchdog.joinable()) {
    watchdog.request_stop();
    if (watchdog.get_id() == std::this_thread::get_id()) watchdog.detach();
  }
}

bool IdleWatch::fired() const {
  std::lock_guard g(lock);
  return fired_;
}

bool IdleWatch::armed() const {
  std::lock_guard g(lock);
  return armed_;
}

void IdleWatch::watch(std::stop_token token) {
  // Each check is due at a fixed time (the limit after the last content, or after the last look while a
  // line is being handled), so time that moves between the look and the sleep never pushes the check out.
  MonoTime due;
  {
    std::lock_guard g(lock);
    due = quietSince_ + limit_;
  }
  for (;;) {
    if (token.stop_requested()) return;
    if (!clock_->sleepUntil(due, token)) return;
    std::optional<std::stop_source> reader;
    bool fire = false;
    {
      std::lock_guard g(lock);
      if (stopped_ || fired_) return;
      const MonoTime now = clock_->monotonic();
      if (waiting_ && now - quietSince_ >= limit_) {
        fired_ = fire = true;
        reader = reader_;
      } else {
        // A line being handled holds the check off; past the limit, the next wait for a line fires.
        if (!waiting_ && now - quietSince_ >= limit_) overdue_ = true;
        due = waiting_ ? quietSince_ + limit_ : now + limit_;
      }
    }
    if (fire) {
      if (reader) reader->request_stop();
      return;
    }
  }
}

}  // namespace quv
