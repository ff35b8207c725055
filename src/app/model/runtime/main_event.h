// MainEvent: a one-shot happening on the main thread that one coroutine of an owner object can wait for: the
// end of a batch in a channel's handling chain, or the end of the channel loop's pause (by its timer, or early
// at quit). When the owner goes first the waiting coroutine is abandoned, as the runtime's awaiters do.
#pragma once

#include <QtCore/QObject>

#include <coroutine>
#include <memory>
#include <utility>

#include "app/model/runtime/main_thread.h"
#include "app/model/runtime/suspension.h"

namespace quv::app {

class MainEvent : public std::enable_shared_from_this<MainEvent> {
 public:
  explicit MainEvent(QObject* owner) : owner_(owner) {}

  // Main thread. The waiting coroutine resumes in a later turn of the event loop; a second firing does nothing.
  void fire() {
    if (fired_) return;
    fired_ = true;
    if (!waiter_) return;
    postToMain([weak = weak_from_this()] {
      if (const auto event = weak.lock()) event->wake();
    });
  }
  bool fired() const { return fired_; }

  struct Awaiter {
    MainEvent& event;
    bool await_ready() const noexcept { return event.fired_; }
    template <class Promise>
    void await_suspend(std::coroutine_handle<Promise> handle) {
      event.waiter_ = Suspension(handle);
      event.watch_ = OwnerWatch(event.owner_, [e = &event] {
        e->watch_.release();
        e->waiter_.abandon();
      });
    }
    void await_resume() const noexcept {}
  };
  // At most one coroutine waits at a time; hold the event in a shared_ptr while waiting.
  Awaiter wait() { return Awaiter{*this}; }

 private:
  void wake() {
    watch_.release();
    waiter_.resume();
  }

  QObject* owner_;
  bool fired_ = false;
  Suspension waiter_;
  OwnerWatch watch_;
};

}  // namespace quv::app
