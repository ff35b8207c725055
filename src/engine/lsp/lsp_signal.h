// LSPSignal: a one-shot event with bounded waits. Once fired it stays fired; a wait returns when the event
// fires, its time runs out on the given clock, or its stop token is requested, and never misses a fire that
// happens before or during it.
#pragma once

#include <initializer_list>
#include <stop_token>

#include "engine/base/clock.h"

namespace quv {

class LSPSignal {
 public:
  // Marks the event as happened and wakes every waiter; later calls do nothing.
  void fire() { source_.request_stop(); }
  bool fired() const { return source_.stop_requested(); }

  // Returns at once when fired; otherwise at the first of the fire, the end of `timeout` and `stop`. It does
  // not say which: callers look at the state they care about afterwards.
  void wait(Duration timeout, Clock& clock = Clock::system(), std::stop_token stop = {}) const {
    waitAny({this}, timeout, clock, std::move(stop));
  }
  // The same for the first of several signals.
  static void waitAny(std::initializer_list<const LSPSignal*> signals, Duration timeout, Clock& clock,
                      std::stop_token stop = {});

 private:
  std::stop_source source_;
};

}  // namespace quv
