// withinTime: runs an operation under a time limit on an injectable clock; the best-effort sign-out calls
// use it, and ServerCallError is what it gives instead of the operation's result.
#pragma once

#include <expected>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "engine/base/async.h"
#include "engine/base/clock.h"

namespace quv {

enum class ServerCallError {
  timeout,    // the limit ran out first
  cancelled,  // the caller was cancelled first
};

// The operation's own result (a value or its own failure) when it ends within `seconds` (a negative limit
// counts as 0) and the caller is not cancelled first. Otherwise the operation's token is stopped, the call
// waits for it to return, and the answer is the ServerCallError.
template <class F, class R = std::invoke_result_t<F&, std::stop_token>>
std::expected<R, ServerCallError> withinTime(double seconds, F&& operation, std::stop_token stop = {},
                                             Clock& clock = Clock::system()) {
  auto raced = raceDeadline(std::forward<F>(operation), durationFromSeconds(seconds), std::move(stop), clock);
  if (raced) return std::move(*raced);
  return std::unexpected(raced.error() == RaceEnd::timedOut ? ServerCallError::timeout : ServerCallError::cancelled);
}

}  // namespace quv
