// Joining a single-flight renewal: the renewal runs on the thread of the caller that started it and
// stops with that caller, so callers that joined it and were not cancelled themselves start one of their
// own when it ended by that cancellation.
#pragma once

#include <cstdint>
#include <expected>
#include <stop_token>
#include <utility>

#include "engine/base/async.h"
#include "engine/foundation/model_error.h"

namespace quv {

// `R` is a std::expected whose error tells a cancellation by isCancellation() and can be made from one.
template <class R, class Task>
R sharedRenewal(SingleFlight<R>& flight, Task&& task, std::stop_token stop) {
  for (int attempt = 0;; ++attempt) {
    auto shared = flight.run([&](std::uint64_t generation) { return task(generation); }, stop);
    if (!shared) return std::unexpected(Cancellation{});
    R& outcome = shared->value;
    const bool othersCancellation = !outcome && outcome.error().isCancellation() && !stop.stop_requested();
    if (!othersCancellation || attempt >= 3) return std::move(outcome);
  }
}

}  // namespace quv
