// A main-thread coroutine suspended on one of the runtime's awaiters, and the two ways it ends: resumed, or
// abandoned when the object that owns it is gone (its frame is destroyed without running another line).
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <type_traits>
#include <utility>

namespace quv::app {

class Suspension {
 public:
  Suspension() = default;
  template <class Promise>
  explicit Suspension(std::coroutine_handle<Promise> handle) : handle_(handle) {
    if constexpr (std::is_base_of_v<QCoro::detail::TaskPromiseBase, Promise>) abandon_ = &abandonTask<Promise>;
  }
  Suspension(Suspension&& o) noexcept
      : handle_(std::exchange(o.handle_, nullptr)), abandon_(std::exchange(o.abandon_, nullptr)) {}
  Suspension& operator=(Suspension&& o) noexcept {
    handle_ = std::exchange(o.handle_, nullptr);
    abandon_ = std::exchange(o.abandon_, nullptr);
    return *this;
  }

  explicit operator bool() const { return static_cast<bool>(handle_); }

  void resume() {
    if (auto h = std::exchange(handle_, nullptr)) h.resume();
  }
  // Ends the coroutine without resuming it. A coroutine that another coroutine awaits (or one that is not a
  // QCoro task) cannot be ended from outside: it is resumed instead, and its awaiter then gives nothing, which
  // its QPointer check after the co_await turns into a return. Gives whether it was ended without resuming.
  bool abandon() {
    auto h = std::exchange(handle_, nullptr);
    if (!h) return false;
    if (abandon_ != nullptr && abandon_(h)) return true;
    h.resume();
    return false;
  }

 private:
  template <class Promise>
  static bool abandonTask(std::coroutine_handle<> erased) {
    auto handle = std::coroutine_handle<Promise>::from_address(erased.address());
    auto& promise = handle.promise();
    if (promise.hasAwaitingCoroutine()) return false;
    // When its Task object is gone the frame is ours to destroy; otherwise the Task destroys it when it goes,
    // since the flag now says the coroutine is done with it.
    if (promise.setDestroyHandle()) handle.destroy();
    return true;
  }

  std::coroutine_handle<> handle_;
  bool (*abandon_)(std::coroutine_handle<>) = nullptr;
};

// Watches a suspended coroutine's owner: when the owner is destroyed first, `onGone` runs (on the main thread,
// inside the owner's destruction). Disconnects when dropped.
class OwnerWatch {
 public:
  OwnerWatch() = default;
  template <class F>
  OwnerWatch(QObject* owner, F&& onGone) {
    if (owner != nullptr) connection_ = QObject::connect(owner, &QObject::destroyed, std::forward<F>(onGone));
  }
  OwnerWatch(OwnerWatch&& o) noexcept : connection_(std::exchange(o.connection_, {})) {}
  OwnerWatch& operator=(OwnerWatch&& o) noexcept {
    release();
    connection_ = std::exchange(o.connection_, {});
    return *this;
  }
  ~OwnerWatch() { release(); }
  void release() {
    if (connection_) QObject::disconnect(connection_);
    connection_ = {};
  }

 private:
  QMetaObject::Connection connection_;
};

}  // namespace quv::app
