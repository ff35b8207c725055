// A bounded wait for a piece of work that cannot be stopped: the caller goes on when the work has ended or
// the limit has passed, whichever comes first, and the work runs on to its end either way.
#pragma once

#include <functional>

#include "engine/base/clock.h"

namespace quv {

// Runs `work` on a thread of its own, which owns the work and everything it captured, and waits for it at most
// `limit` seconds on `clock` (a negative limit counts as 0). Gives no sign of which came first; the work is
// never cancelled and its end after the limit is ignored.
void waitAtMost(double limit, std::function<void()> work, Clock& clock = Clock::system());

}  // namespace quv
