// RateLimit: whether a failed model call hit a usage or rate limit, how long to wait before the next
// try, and the notice shown to the user.
#pragma once

#include <stop_token>
#include <string_view>

#include "engine/base/clock.h"
#include "engine/foundation/model_error.h"

namespace quv::rate_limit {

inline constexpr std::string_view notice =
    "모델 사용량 한도에 도달했습니다. 잠시 뒤 다시 시도하거나 다른 모델을 골라 주세요.";

bool isLimited(const ModelError& error);
// Seconds to wait (0 to 30) from a Retry-After value (empty when none) and the number of earlier tries.
double wait(std::string_view retryAfter, int attempt, WallTime now);
// Sleeps that long on `clock`; a stop ends the sleep early and silently (the caller checks its token).
// A negative or non-finite count does not sleep.
void sleep(double seconds, Clock& clock, std::stop_token stop);

}  // namespace quv::rate_limit
