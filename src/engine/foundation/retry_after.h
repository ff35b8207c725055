// Reading an HTTP Retry-After value: whole seconds or an HTTP date, bounded to 0..300 seconds.
#pragma once

#include <optional>
#include <string_view>

#include "engine/base/clock.h"

namespace quv::dispatch {

inline constexpr double maxRetryAfter = 300;  // seconds, the bound of every Retry-After wait

// The instant named by a date of exactly the form "Sun, 06 Nov 1994 08:49:37 GMT" (English names).
std::optional<WallTime> httpDate(std::string_view text);
// Seconds to wait, 0 to maxRetryAfter: absent, empty or unreadable gives 0.
double retryAfter(std::optional<std::string_view> value, WallTime now);

}  // namespace quv::dispatch
