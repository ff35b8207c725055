// AsyncStream<T, E>: values made on any thread, consumed by one main-thread coroutine with
// `co_await stream.next()` (one value) or `co_await stream.nextSome(most)` (the values already there, in
// place), which resume on the main thread. Values keep the order each producer pushed them in; the stream
// ends once, cleanly or with an error E, and values pushed after the end are dropped. Dropping the stream
// stops its producers (their stop token is requested at once, from the main thread, with no turn of any loop
// in between). bridge() makes a stream that reads an engine Channel itself.
#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>

#include <algorithm>
#include <coroutine>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <utility>
#include <variant>
#include <vector>

#include "app/model/runtime/main_thread.h"
#include "app/model/runtime/suspension.h"
#include "engine/base/channel.h"

namespace quv::app {

namespace detail {
template <class T, class E>
struct StreamState {
  // Shared with the producers. Values go over in pieces, each moved whole: a backlog that grows while the
  // main thread is busy never moves the values it already holds.
  static constexpr std::size_t pieceSize = 256;
  std::mutex lock;
  std::vector<std::vector<T>> pushed;  // pieces pushed, not yet taken by the main thread
  // Pieces the main thread has emptied, kept with their room for the producers to fill again. A piece with
  // more room than keptCapacity is let go instead, so one burst does not pin its memory.
  static constexpr std::size_t spareLimit = 4;
  static constexpr std::size_t keptCapacity = std::size_t{1} << 14;
  std::vector<std::vector<T>> spare;
  bool ended = false;
  std::optional<E> error;
  bool wakePosted = false;  // a main-thread drain is queued
  std::stop_source producerStop;

  // Main thread only.
  std::vector<std::vector<T>> taken;  // handed out from (piece, next) on
  std::size_t piece = 0;
  std::size_t next = 0;
  bool endTaken = false;  // the end has moved from the shared part to here
  std::optional<E> endError;
  Suspension waiter;
  OwnerWatch watch;
  int readyInARow = 0;
  // The channel a bridged stream reads, after what producers pushed; dropped at its end or the stream's.
  std::optional<Receiver<T, E>> source;
  // The piece of `taken` drawn from the source, and the room the next draw hands the channel: the source's
  // last piece, however large, while the channel filled at least half of it, so a steady backlog fills the
  // same room again instead of growing a new one, and a shrinking one lets it go.
  static constexpr std::size_t noPiece = static_cast<std::size_t>(-1);
  std::size_t sourcePiece = noPiece;
  std::vector<T> sourceRoom;

  // Whether a taken value is left to hand out; (piece, next) then names it.
  bool holding() {
    while (piece < taken.size() && next >= taken[piece].size()) {
      ++piece;
      next = 0;
    }
    return piece < taken.size();
  }
  bool holding() const {
    for (std::size_t at = piece; at < taken.size(); ++at) {
      if ((at == piece ? next : 0) < taken[at].size()) return true;
    }
    return false;
  }
  // Moves what producers pushed to the main thread's side; gives whether there is something to hand out.
  bool take() {
    if (holding()) return true;
    // What is left of handed-out values goes outside the lock.
    for (std::size_t at = 0; at < taken.size(); ++at) {
      std::vector<T>& done = taken[at];
      const bool refill = at == sourcePiece && done.capacity() > keptCapacity && done.size() * 2 >= done.capacity();
      done.clear();
      if (refill) sourceRoom = std::move(done);
    }
    sourcePiece = noPiece;
    piece = next = 0;
    std::unique_lock g(lock);
    for (auto& done : taken) {
      if (spare.size() < spareLimit && done.capacity() > 0 && done.capacity() <= keptCapacity) {
        spare.push_back(std::move(done));
      }
    }
    taken.clear();
    taken.swap(pushed);
    if (ended && !endTaken) {
      endTaken = true;
      endError = std::move(error);
    }
    if (source && !endTaken) drawSource(g);
    return holding() || endTaken;
  }
  // Takes what waits in the source channel as one whole piece (into room kept from an earlier one), and its
  // end when that has come too, which becomes the stream's. Called with the lock held in `g`; the channel is
  // read outside it.
  void drawSource(std::unique_lock<std::mutex>& g) {
    std::vector<T> whole = sourceRoom.capacity() > 0 ? std::move(sourceRoom) : room();
    g.unlock();
    bool closedToo = false;
    const PopStatus status = source->popAllNow(whole, &closedToo);
    std::optional<E> failure;
    const bool done = status == PopStatus::closed || status == PopStatus::cancelled || closedToo;
    if (done) {
      failure = source->error();
      source.reset();
    }
    g.lock();
    if (status == PopStatus::value) {
      sourcePiece = taken.size();
      taken.push_back(std::move(whole));
    } else if (whole.capacity() > keptCapacity) {
      sourceRoom = std::move(whole);
    } else if (spare.size() < spareLimit && whole.capacity() > 0) {
      spare.push_back(std::move(whole));
    }
    if (done) {
      ended = true;
      endTaken = true;
      endError = std::move(failure);
    }
  }
  // Called with the lock held.
  std::vector<T> room() {
    if (spare.empty()) return {};
    std::vector<T> emptied = std::move(spare.back());
    spare.pop_back();
    return emptied;
  }
  void add(T value) {
    if (pushed.empty() || pushed.back().size() >= pieceSize) pushed.push_back(room());
    pushed.back().push_back(std::move(value));
  }
};

template <class T, class E>
void wake(const std::shared_ptr<StreamState<T, E>>& state);

template <class T, class E>
void postWake(const std::shared_ptr<StreamState<T, E>>& state) {
  // Called with state->lock held.
  if (state->wakePosted || QCoreApplication::instance() == nullptr) return;
  state->wakePosted = true;
  postToMain([state] { wake(state); });
}

// A waiting consumer waits on for its source channel: its waker is armed, or, when the channel may already
// hold something (or its lock is busy), a drain is posted. Called with state->lock held.
template <class T, class E>
void awaitSource(const std::shared_ptr<StreamState<T, E>>& state) {
  if (state->source && !state->source->armWaker()) postWake(state);
}

// The queued drain: the shared part is empty again, and a waiting coroutine goes on, or waits on for its
// source channel.
template <class T, class E>
void wake(const std::shared_ptr<StreamState<T, E>>& state) {
  {
    std::lock_guard g(state->lock);
    state->wakePosted = false;
  }
  if (!state->waiter) return;
  if (state->take()) {
    state->waiter.resume();
    return;
  }
  std::lock_guard g(state->lock);
  awaitSource(state);
}
}  // namespace detail

// The producing end: thread-safe, copyable; copies feed the same stream.
template <class T, class E = std::monostate>
class StreamFeed {
 public:
  StreamFeed() = default;
  explicit StreamFeed(std::shared_ptr<detail::StreamState<T, E>> state) : state_(std::move(state)) {}

  // False (and the value dropped) once the stream ended or its consumer went away.
  bool push(T value) const {
    std::lock_guard g(state_->lock);
    if (state_->ended || state_->producerStop.stop_requested()) return false;
    state_->add(std::move(value));
    detail::postWake(state_);
    return true;
  }
  // Pushes every value at once; false as push(). `values` is left empty, possibly with room from an earlier
  // piece the consumer is done with.
  bool pushAll(std::vector<T>& values) const {
    std::lock_guard g(state_->lock);
    if (state_->ended || state_->producerStop.stop_requested()) {
      values.clear();
      return false;
    }
    if (!values.empty()) {
      state_->pushed.push_back(std::move(values));
      values = state_->room();
    }
    values.clear();
    detail::postWake(state_);
    return true;
  }
  // The first close or fail ends the stream; later ones are ignored.
  void close() const { finish(std::nullopt); }
  void fail(E error) const { finish(std::move(error)); }
  // Requested when the consumer drops the stream.
  std::stop_token stopToken() const { return state_->producerStop.get_token(); }

 private:
  void finish(std::optional<E> error) const {
    std::lock_guard g(state_->lock);
    if (state_->ended) return;
    state_->ended = true;
    state_->error = std::move(error);
    detail::postWake(state_);
  }
  std::shared_ptr<detail::StreamState<T, E>> state_;
};

template <class T, class E = std::monostate>
class AsyncStream {
  // After this many values handed out without a suspension, the consumer yields one event-loop turn, so a
  // long backlog never holds the main thread.
  static constexpr int readyLimit = 2048;
  using State = detail::StreamState<T, E>;

 public:
  // `owner`: when it is destroyed while the consumer waits, the consumer is abandoned (see Suspension).
  explicit AsyncStream(QObject* owner = nullptr) : owner_(owner), state_(std::make_shared<State>()) {}
  // A stream that reads `source` itself, on the main thread, after anything its feeds push: the channel's
  // values in order, then its end or error. A push or end while the consumer waits posts the drain straight
  // from the producer's thread.
  AsyncStream(Receiver<T, E> source, QObject* owner) : AsyncStream(owner) {
    std::weak_ptr<State> weak = state_;
    source.setWaker([weak] {
      if (QCoreApplication::instance() == nullptr) return;
      postToMain([weak] {
        if (const auto state = weak.lock()) detail::wake(state);
      });
    });
    state_->source.emplace(std::move(source));
  }
  AsyncStream(AsyncStream&&) noexcept = default;
  AsyncStream& operator=(AsyncStream&& o) noexcept {
    if (this != &o) {
      cancel();
      owner_ = o.owner_;
      state_ = std::move(o.state_);
    }
    return *this;
  }
  ~AsyncStream() { cancel(); }

  StreamFeed<T, E> feed() const { return StreamFeed<T, E>(state_); }

  class NextAwaiter {
   public:
    // The stream outlives a value handed out at once; only a wait holds the state itself.
    NextAwaiter(const std::shared_ptr<State>& state, QObject* owner) : stream_(state), state_(state.get()), owner_(owner) {}
    bool await_ready() { return readyFor(1); }
    // Counts `count` more values handed out without a suspension; false when the run is long enough to yield.
    bool readyFor(int count) {
      auto& s = *state_;
      s.readyInARow += count;
      if (s.readyInARow > readyLimit) return false;  // yield a turn, then go on
      return s.take();
    }
    template <class Promise>
    void await_suspend(std::coroutine_handle<Promise> handle) {
      held_ = stream_;
      auto& s = *state_;
      s.readyInARow = 0;
      s.waiter = Suspension(handle);
      std::weak_ptr<State> weak = held_;
      s.watch = OwnerWatch(owner_, [weak] {
        if (auto st = weak.lock()) {
          st->watch.release();
          st->producerStop.request_stop();
          st->source.reset();
          st->waiter.abandon();
        }
      });
      // Something may already be there (a yield): make sure a drain comes.
      std::lock_guard g(s.lock);
      if (!s.pushed.empty() || s.ended || s.holding()) {
        detail::postWake(held_);
      } else {
        detail::awaitSource(held_);
      }
    }
    // The next value, or nothing once the stream has ended (see error()).
    std::optional<T> await_resume() {
      auto& s = *state_;
      s.watch.release();
      if (s.holding()) return std::move(s.taken[s.piece][s.next++]);
      return std::nullopt;
    }
    std::span<T> resumeSome(std::size_t most) {
      auto& s = *state_;
      s.watch.release();
      if (!s.holding()) return {};
      std::vector<T>& piece = s.taken[s.piece];
      const std::size_t count = std::min(most, piece.size() - s.next);
      const std::span<T> some(piece.data() + s.next, count);
      s.next += count;
      s.readyInARow += static_cast<int>(count);
      return some;
    }

   private:
    const std::shared_ptr<State>& stream_;
    State* state_;
    std::shared_ptr<State> held_;  // a stream dropped while its consumer waits still ends that wait
    QObject* owner_;
  };

  // Like NextAwaiter, but hands out up to `most` values at once, in place: a span into the stream's own
  // storage that stays valid (and may be moved from) until the consumer's next call of next() or nextSome().
  class SomeAwaiter {
   public:
    SomeAwaiter(NextAwaiter wait, std::size_t most) : wait_(std::move(wait)), most_(most) {}
    bool await_ready() { return wait_.readyFor(0); }
    template <class Promise>
    void await_suspend(std::coroutine_handle<Promise> handle) {
      wait_.await_suspend(handle);
    }
    // The next values, or an empty span once the stream has ended (see error()).
    std::span<T> await_resume() { return wait_.resumeSome(most_); }

   private:
    NextAwaiter wait_;
    std::size_t most_;
  };

  NextAwaiter next() { return NextAwaiter(state_, owner_); }
  SomeAwaiter nextSome(std::size_t most) { return SomeAwaiter(NextAwaiter(state_, owner_), most == 0 ? 1 : most); }
  // Main thread: a value already taken over can be handed out by next() without waiting.
  bool ready() const { return std::as_const(*state_).holding(); }

  // The error the stream ended with, once next() has given its end.
  const std::optional<E>& error() const { return state_->endError; }
  bool ended() const { return state_->endTaken && !std::as_const(*state_).holding(); }
  // Main thread: the end has arrived, after values that may not all be handed out yet: nothing more comes.
  bool complete() const { return state_->endTaken; }
  // Main thread, once the end has been handed out: the room the stream kept for more values, as empty vectors
  // (their values are gone already), for the caller to let go where it likes: a long backlog's room is large.
  // Nothing while values are still to be handed out.
  std::vector<std::vector<T>> releaseRoom() {
    auto& s = *state_;
    std::vector<std::vector<T>> room;
    if (!s.endTaken || s.holding()) return room;
    const auto keep = [&room](std::vector<T>& piece) {
      piece.clear();
      if (piece.capacity() > 0) room.push_back(std::move(piece));
    };
    for (auto& piece : s.taken) keep(piece);
    s.taken.clear();
    s.piece = s.next = 0;
    s.sourcePiece = State::noPiece;
    keep(s.sourceRoom);
    s.sourceRoom = {};
    std::lock_guard g(s.lock);
    for (auto& piece : s.spare) keep(piece);
    s.spare.clear();
    return room;
  }
  // Stops the producers and drops what is queued; next() then gives the end, and a consumer waiting now gets
  // it in a later turn.
  void cancel() {
    if (!state_) return;
    state_->producerStop.request_stop();
    state_->source.reset();
    std::vector<std::vector<T>> dropped;
    std::lock_guard g(state_->lock);
    dropped.swap(state_->pushed);
    state_->ended = true;
    // A consumer waiting right now gets its end in a drain; one that asks later finds it at once.
    if (state_->waiter) detail::postWake(state_);
  }

 private:
  QObject* owner_;
  std::shared_ptr<State> state_;
};

// A new stream that reads the channel: values in order, the channel's end or error once. Dropping the stream
// drops the receiver, which stops the channel's producer. A channel whose producers all went away without an
// end ends the stream cleanly.
template <class T, class E>
AsyncStream<T, E> bridge(Receiver<T, E> receiver, QObject* owner = nullptr) {
  return AsyncStream<T, E>(std::move(receiver), owner);
}

}  // namespace quv::app
