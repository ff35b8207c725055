// Main-thread flows are QCoro::Task coroutines, written by these rules:
// - Only named member functions are coroutines. A lambda coroutine keeps its captures in the lambda object,
//   which is gone after the first suspension, so every capture dangles from then on.
// - g++ 12 copies a temporary made inside a co_await expression into the frame byte by byte, which breaks a
//   lambda whose captures point into themselves (a short std::string): give such a lambda a name first and
//   pass it to the awaiter with std::move, never write it inside the co_await.
// - Take `QPointer self(this)` first and check it after every co_await: the owner may be gone when the
//   coroutine resumes (the runtime's awaiters abandon a coroutine whose owner went, but one awaited by
//   another coroutine is resumed with nothing instead).
// - Every flow runs under a stop token from a FlowGate and passes it into the engine calls it makes, so
//   cancelling the flow cancels the engine work it awaits.
// - A flow that may be restarted checks its ticket after every co_await: the answer of a flow that a newer
//   one replaced is stale and is dropped.
#pragma once

#include <cstdint>
#include <stop_token>

#include "app/model/runtime/main_thread.h"

namespace quv::app {

// One flow at a time of one kind (a refresh, a sign-in, a load): begin() cancels the running flow and starts
// a new generation; a ticket is current until the next begin() or cancel(). Main thread only.
class FlowGate {
 public:
  struct Ticket {
    std::uint64_t generation = 0;
    std::stop_token stop;
  };

  FlowGate() = default;
  ~FlowGate() { source_.request_stop(); }
  FlowGate(const FlowGate&) = delete;
  FlowGate& operator=(const FlowGate&) = delete;

  Ticket begin() {
    QUV_REQUIRE_MAIN_THREAD();
    source_.request_stop();
    source_ = std::stop_source();
    return Ticket{++generation_, source_.get_token()};
  }
  // Stops the running flow; its ticket is stale from now on.
  void cancel() {
    source_.request_stop();
    ++generation_;
  }
  bool current(const Ticket& ticket) const { return ticket.generation == generation_ && !ticket.stop.stop_requested(); }

 private:
  std::stop_source source_;
  std::uint64_t generation_ = 0;
};

}  // namespace quv::app
