// Channel<T, E>: a closable queue between one producer and one consumer thread, unbounded or holding at most
// a bound of values. It ends with a clean close or an error E. Dropping the Receiver cancels the channel, which requests stop on
// the producer's stop token, so a cancelled consumer stops its producer. Dropping every Sender without
// closing ends the channel too (see Receiver::abandoned), so a consumer never waits on a producer that
// is gone. A consumer that must not block (an event loop) takes what is there with popAllNow() and, before it
// goes idle, arms a waker that the next push or end calls once. A producer of a bounded channel waits in
// push() until the consumer has taken values; one that must not block pushes past the bound with pushOver()
// and holds back by itself until the room waker it armed with holdBack() is called.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>
#include <variant>
#include <vector>

#include "engine/base/clock.h"

namespace quv {

namespace detail {
template <class T, class E>
struct ChannelState {
  std::mutex lock;
  std::condition_variable_any ready;
  std::vector<T> items;  // pushed, not yet taken; swapped whole with the consumer's drained buffer
  bool closed = false;
  bool abandoned = false;  // closed because every Sender went away first
  std::optional<E> error;
  std::stop_source producerStop;  // requested when the consumer goes away or cancels
  int waiting = 0;                // consumers blocked in a pop; a push wakes only when there is one
  std::function<void()> waker;    // the consumer's, called by the first push or end after it was armed
  bool wakerArmed = false;
  std::size_t bound = 0;                  // the most values queued at once; 0 for no bound
  std::condition_variable_any room;       // a producer waits on it for the consumer to take values
  int producersWaiting = 0;
  std::function<void()> roomWaker;        // a producer's that holds back, called once when values are taken

  // With `lock` held: the waker to call once it is released, if it was armed (it is disarmed).
  std::function<void()> takeWaker() {
    if (!std::exchange(wakerArmed, false)) return {};
    return waker;
  }

  void finish(std::optional<E> failure, bool dropped) {
    std::function<void()> wake;
    {
      std::lock_guard g(lock);
      if (closed) return;
      closed = true;
      abandoned = dropped;
      error = std::move(failure);
      wake = takeWaker();
    }
    ready.notify_all();
    room.notify_all();
    if (wake) wake();
  }

  // With `lock` held: the queue just handed values to the consumer. Gives the room waker to call once the lock
  // is released, and whether producers wait for room.
  std::function<void()> tookValues(bool& wakeProducers) {
    wakeProducers = producersWaiting > 0;
    return std::exchange(roomWaker, {});
  }

  // With the lock held in `g`: waits until the queue has room for a value, or the channel ended or was
  // cancelled, or `stop` came (false then).
  bool waitForRoom(std::unique_lock<std::mutex>& g, const std::stop_token& stop, bool* waited = nullptr) {
    if (bound == 0 || items.size() < bound) return true;
    if (waited != nullptr) *waited = true;
    ++producersWaiting;
    const bool roomMade = room.wait(g, stop, [&] { return items.size() < bound || closed || producerStop.stop_requested(); });
    --producersWaiting;
    return roomMade;
  }
};

// Shared by all copies of one Sender; the last copy to go ends the channel.
template <class T, class E>
struct SenderLife {
  explicit SenderLife(std::shared_ptr<ChannelState<T, E>> s) : state(std::move(s)) {}
  ~SenderLife() { state->finish(std::nullopt, true); }
  SenderLife(const SenderLife&) = delete;
  SenderLife& operator=(const SenderLife&) = delete;
  std::shared_ptr<ChannelState<T, E>> state;
};
}  // namespace detail

enum class PopStatus { value, closed, timedOut, cancelled };

template <class T>
struct Popped {
  PopStatus status = PopStatus::closed;
  std::optional<T> value;
  explicit operator bool() const { return status == PopStatus::value; }
};

// The producing end. Copies share one channel; a default-constructed Sender must not be used.
template <class T, class E = std::monostate>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelState<T, E>> s)
      : life_(std::make_shared<detail::SenderLife<T, E>>(std::move(s))) {}

  // False when the channel is closed or the consumer cancelled; the value is dropped then. On a bounded channel
  // that is full, waits for the consumer to take values first (false, dropping the value, when `stop` comes).
  bool push(T value, std::stop_token stop = {}) const {
    auto& s = state();
    bool wake = false;
    std::function<void()> waker;
    {
      std::unique_lock g(s.lock);
      if (!s.waitForRoom(g, stop)) return false;
      if (s.closed || s.producerStop.stop_requested()) return false;
      s.items.push_back(std::move(value));
      wake = s.waiting > 0;
      waker = s.takeWaker();
    }
    if (wake) s.ready.notify_all();
    if (waker) waker();
    return true;
  }
  // push() past the bound, never waiting: for a producer that must not block, which holds back by itself.
  bool pushOver(T value) const {
    auto& s = state();
    bool wake = false;
    std::function<void()> waker;
    {
      std::lock_guard g(s.lock);
      if (s.closed || s.producerStop.stop_requested()) return false;
      s.items.push_back(std::move(value));
      wake = s.waiting > 0;
      waker = s.takeWaker();
    }
    if (wake) s.ready.notify_all();
    if (waker) waker();
    return true;
  }
  // Pushes every value of `values` (left empty) under one lock and at most one wake-up; false as push(). On a
  // bounded channel the values go in as room is made, so it never holds more than its bound; `waited`, when
  // given, is set if the push had to wait for room.
  bool pushAll(std::vector<T>& values, std::stop_token stop = {}, bool* waited = nullptr) const {
    if (values.empty()) return true;
    auto& s = state();
    bool wake = false;
    std::function<void()> waker;
    std::size_t from = 0;
    while (from < values.size()) {
      {
        std::unique_lock g(s.lock);
        if (!s.waitForRoom(g, stop, waited) || s.closed || s.producerStop.stop_requested()) {
          values.clear();
          return false;
        }
        const std::size_t room = s.bound == 0 ? values.size() - from : std::min(values.size() - from, s.bound - s.items.size());
        if (s.items.empty() && from == 0 && room == values.size()) {
          s.items.swap(values);
        } else {
          const auto begin = values.begin() + static_cast<std::ptrdiff_t>(from);
          s.items.insert(s.items.end(), std::make_move_iterator(begin),
                         std::make_move_iterator(begin + static_cast<std::ptrdiff_t>(room)));
        }
        from += room;
        wake = s.waiting > 0;
        waker = s.takeWaker();
      }
      if (wake) s.ready.notify_all();
      if (waker) waker();
    }
    values.clear();
    return true;
  }
  // Whether a bounded channel is full now. When it is, arms `resume`, which the consumer calls once, outside
  // the channel's lock, when it next takes values (or cancels): a producer that must not block holds back
  // until then. False, arming nothing, when there is room or the channel ended.
  bool holdBack(std::function<void()> resume) const {
    auto& s = state();
    std::lock_guard g(s.lock);
    if (s.bound == 0 || s.items.size() < s.bound || s.closed || s.producerStop.stop_requested()) return false;
    s.roomWaker = std::move(resume);
    return true;
  }
  // How many values wait to be taken (tests use it to see a bound kept).
  std::size_t queued() const {
    std::lock_guard g(state().lock);
    return state().items.size();
  }
  void close() const { state().finish(std::nullopt, false); }
  void fail(E error) const { state().finish(std::move(error), false); }
  bool isClosed() const {
    std::lock_guard g(state().lock);
    return state().closed;
  }
  // Whether the consumer is blocked in a pop right now (tests use it to know a reader waits).
  bool consumerWaiting() const {
    std::lock_guard g(state().lock);
    return state().waiting > 0;
  }
  // Requested when the consumer drops the channel or cancels it.
  std::stop_token stopToken() const { return state().producerStop.get_token(); }
  bool cancelled() const { return state().producerStop.stop_requested(); }
  explicit operator bool() const { return static_cast<bool>(life_); }

 private:
  detail::ChannelState<T, E>& state() const { return *life_->state; }
  std::shared_ptr<detail::SenderLife<T, E>> life_;
};

// The consuming end, owned by one thread. Dropping it cancels the channel. A pop takes everything
// queued at once and hands it out from a private buffer, so a busy consumer locks once per batch
// rather than once per value. The drained buffer goes back to the producer on the next take, so a
// steady stream reuses two buffers instead of allocating on one thread and freeing on the other.
template <class T, class E = std::monostate>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelState<T, E>> s) : state_(std::move(s)) {}
  Receiver(Receiver&& o) noexcept
      : state_(std::move(o.state_)), taken_(std::exchange(o.taken_, {})), next_(std::exchange(o.next_, 0)) {}
  Receiver& operator=(Receiver&& o) noexcept {
    if (this != &o) {
      cancel();
      state_ = std::move(o.state_);
      taken_ = std::exchange(o.taken_, {});
      next_ = std::exchange(o.next_, 0);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { cancel(); }

  // Blocks for the next value; `closed` once the channel ended and is drained (see error()),
  // `cancelled` when `stop` was requested first or the channel was cancelled.
  Popped<T> pop(std::stop_token stop = {}) { return popUntil(std::nullopt, stop); }
  Popped<T> popFor(std::chrono::nanoseconds timeout, std::stop_token stop = {}) {
    return popUntil(Clock::system().monotonic() + timeout, stop);
  }
  Popped<T> popUntil(std::optional<std::chrono::steady_clock::time_point> deadline, std::stop_token stop = {}) {
    if (holding()) {
      if (state_->producerStop.stop_requested()) return {PopStatus::cancelled, std::nullopt};
      return front();
    }
    recycle();
    std::unique_lock g(state_->lock);
    const PopStatus status = waitForWork(g, deadline, stop);
    if (status != PopStatus::value) return {status, std::nullopt};
    taken_.swap(state_->items);
    madeRoom(g);
    return front();
  }
  // Blocks like pop(), then hands over every value waiting, in order, as one vector: `into` (emptied first)
  // gets them and its room goes to the producer, so no value is moved on the way. Values an earlier pop()
  // took but has not handed out come first, without waiting for more.
  PopStatus popAll(std::vector<T>& into, std::stop_token stop = {}) {
    into.clear();
    if (holding()) {
      if (state_->producerStop.stop_requested()) return PopStatus::cancelled;
      taken_.erase(taken_.begin(), taken_.begin() + static_cast<std::ptrdiff_t>(next_));
      into.swap(taken_);
      next_ = 0;
      return PopStatus::value;
    }
    recycle();
    std::unique_lock g(state_->lock);
    const PopStatus status = waitForWork(g, std::nullopt, stop);
    if (status == PopStatus::value) {
      into.swap(state_->items);
      madeRoom(g);
    }
    return status;
  }
  // popAll() without waiting, not even for the channel's lock: `timedOut`, with `into` left as it was, when
  // nothing can be taken now (nothing is there yet, or a producer holds the lock). `closedToo`, when given,
  // tells whether the end had come too, after the values taken.
  PopStatus popAllNow(std::vector<T>& into, bool* closedToo = nullptr) {
    if (holding()) return popAll(into);
    recycle();
    std::unique_lock g(state_->lock, std::try_to_lock);
    if (!g.owns_lock()) return PopStatus::timedOut;
    if (state_->producerStop.stop_requested()) return PopStatus::cancelled;
    if (state_->items.empty()) return state_->closed ? PopStatus::closed : PopStatus::timedOut;
    into.clear();
    into.swap(state_->items);
    if (closedToo != nullptr) *closedToo = state_->closed;
    madeRoom(g);
    return PopStatus::value;
  }
  // The waker of a consumer that does not block: called on the producer's thread, outside the channel's lock,
  // by the first push, close or fail after armWaker(), once per arming. Cancelling the channel drops it.
  void setWaker(std::function<void()> wake) {
    std::lock_guard g(state_->lock);
    state_->waker = std::move(wake);
    state_->wakerArmed = false;
  }
  // Arms the waker and gives true, without waiting for the channel's lock; gives false, arming nothing, when a
  // value, the end or a cancel may already be there for popAllNow() to give (or a producer holds the lock).
  bool armWaker() {
    if (holding()) return false;
    std::unique_lock g(state_->lock, std::try_to_lock);
    if (!g.owns_lock()) return false;
    if (!state_->items.empty() || state_->closed || state_->producerStop.stop_requested()) return false;
    state_->wakerArmed = true;
    return true;
  }
  // Takes a value only if one is waiting.
  std::optional<T> tryPop() {
    if (!holding()) {
      recycle();
      std::unique_lock g(state_->lock);
      if (state_->items.empty()) return std::nullopt;
      taken_.swap(state_->items);
      madeRoom(g);
    }
    std::optional<T> value;
    value.emplace(std::move(taken_[next_++]));
    return value;
  }
  // The error the channel ended with, once it has ended.
  std::optional<E> error() const {
    std::lock_guard g(state_->lock);
    return state_->error;
  }
  // How many values wait in the channel, not counting those a pop took and has not handed out yet.
  std::size_t queued() const {
    std::lock_guard g(state_->lock);
    return state_->items.size();
  }
  // True when the channel ended because every Sender was dropped without close() or fail().
  bool abandoned() const {
    std::lock_guard g(state_->lock);
    return state_->abandoned;
  }
  bool finished() const {
    std::lock_guard g(state_->lock);
    return state_->closed && state_->items.empty() && !holding();
  }
  // Stops the producer and drops what is queued; further pushes fail and pops give `cancelled`.
  void cancel() {
    if (!state_) return;
    state_->producerStop.request_stop();
    std::vector<T> dropped;
    std::function<void()> waker, roomWaker;
    {
      std::lock_guard g(state_->lock);
      dropped.swap(state_->items);
      waker = std::exchange(state_->waker, {});
      state_->wakerArmed = false;
      roomWaker = std::exchange(state_->roomWaker, {});
    }
    taken_.clear();
    next_ = 0;
    state_->ready.notify_all();
    state_->room.notify_all();
    // A producer holding back goes on, and finds the channel cancelled.
    if (roomWaker) roomWaker();
  }
  explicit operator bool() const { return static_cast<bool>(state_); }

 private:
  // A drained buffer bigger than this is let go rather than handed back, so one burst does not pin
  // its memory for the rest of a long-lived channel.
  static constexpr std::size_t keptCapacity = std::size_t{1} << 14;

  // With the lock held in `g`: waits until a value is queued (`value`), the channel ended and is drained
  // (`closed`), the deadline passed or a stop came.
  PopStatus waitForWork(std::unique_lock<std::mutex>& g, std::optional<std::chrono::steady_clock::time_point> deadline,
                        std::stop_token& stop) {
    auto hasWork = [&] { return !state_->items.empty() || state_->closed || state_->producerStop.stop_requested(); };
    // The consumer sleeps at once: a producer wakes it only when it is asleep, and what is pushed while it
    // wakes up is taken in the same batch.
    if (!hasWork()) {
      ++state_->waiting;
      const bool ready = deadline ? state_->ready.wait_until(g, stop, *deadline, hasWork)
                                  : state_->ready.wait(g, stop, hasWork);
      --state_->waiting;
      if (!ready) return deadline && !stop.stop_requested() ? PopStatus::timedOut : PopStatus::cancelled;
    }
    if (state_->producerStop.stop_requested()) return PopStatus::cancelled;
    return state_->items.empty() ? PopStatus::closed : PopStatus::value;
  }
  // Values were just taken with the lock held in `g`, which this releases: producers waiting for room wake,
  // and the room waker of one holding back is called.
  void madeRoom(std::unique_lock<std::mutex>& g) {
    bool wakeProducers = false;
    std::function<void()> resume = state_->bound == 0 ? std::function<void()>() : state_->tookValues(wakeProducers);
    g.unlock();
    if (wakeProducers) state_->room.notify_all();
    if (resume) resume();
  }
  bool holding() const { return next_ < taken_.size(); }
  // The next value taken, moved once, straight into what a pop gives.
  Popped<T> front() {
    Popped<T> popped{PopStatus::value, std::nullopt};
    popped.value.emplace(std::move(taken_[next_++]));
    return popped;
  }
  // Empties the drained buffer (outside the lock) so the next swap hands it to the producer.
  void recycle() {
    if (taken_.capacity() > keptCapacity) {
      std::vector<T>().swap(taken_);
    } else {
      taken_.clear();
    }
    next_ = 0;
  }

  std::shared_ptr<detail::ChannelState<T, E>> state_;
  std::vector<T> taken_;  // taken from the channel in one go; [next_, size) not yet handed out
  std::size_t next_ = 0;
};

// `bound`: the most values the channel holds at once (0: no bound).
template <class T, class E = std::monostate>
std::pair<Sender<T, E>, Receiver<T, E>> makeChannel(std::size_t bound = 0) {
  auto state = std::make_shared<detail::ChannelState<T, E>>();
  state->bound = bound;
  return {Sender<T, E>(state), Receiver<T, E>(state)};
}

}  // namespace quv
