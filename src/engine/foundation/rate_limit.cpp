/*
 * Decides from an error whether a model call was limited, and turns a Retry-After value or, when
 * that is neither a number nor a date, the try count into seconds to wait. That number then goes
 * to sleep, which pauses on the given clock.
 */
#include "engine/foundation/rate_limit.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/base/text.h"
#include "engine/foundation/pseudo_tool_call.h"
#include "engine/foundation/retry_after.h"

namespace quv::rate_limit {

namespace {

constexpr double kMaxWait = 30;

bool onlyDigitsAndPoints(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

}  // namespace

bool isLimited(const ModelError& error) {
  const ProviderError* provider = error.provider();
  if (!provider) return false;
  if (std::holds_alternative<ProviderError::RateLimited>(provider->value)) return true;
  if (const auto* api = std::get_if<ProviderError::Api>(&provider->value)) return api->type == "rate_limit_error";
  const auto* http = std::get_if<ProviderError::Http>(&provider->value);
  if (!http) return false;
  if (http->status == 429) return true;
  // 401 and 403 return here, so a rate-limit code in their body is not looked at.
  if (http->status < 400 || http->status > 499 || http->status == 401 || http->status == 403) return false;
  for (const std::string& code : pseudo_tool_call::errorCodes(http->body)) {
    if (code == "throttling_error" || code == "rate_limit_error") return true;
  }
  return false;
}

double wait(std::string_view retryAfter, int attempt, WallTime now) {
  std::string_view trimmed = text::trim(retryAfter, text::TrimSet::spaceSeparators);
  if (onlyDigitsAndPoints(trimmed)) {
    double seconds = 0;
    auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), seconds);
    if (ec == std::errc::result_out_of_range) {
      // Too large to hold waits the longest; too small to hold is no wait.
      std::string_view whole = trimmed.substr(0, trimmed.find('.'));
      seconds = whole.find_first_not_of('0') != std::string_view::npos ? kMaxWait : 0;
    } else if (ec != std::errc() || end != trimmed.data() + trimmed.size() || !std::isfinite(seconds)) {
      // "1.2.3" stops parsing at its second point, which gives no wait rather than the growing one
      // below.
      seconds = 0;
    }
    return std::clamp(seconds, 0.0, kMaxWait);
  }
  // The date is tested first because retryAfter gives 0 for unreadable text as well as for a past
  // date, and only the former should go on to the growing wait.
  if (dispatch::httpDate(trimmed)) return std::min(dispatch::retryAfter(trimmed, now), kMaxWait);
  if (attempt < 0) return 0;
  // Tries 0, 1, 2 and 3 wait 2, 4, 8 and 16 seconds; try 4 would be 32 and is cut to 30.
  return std::min(2.0 * std::ldexp(1.0, std::min(attempt, 8)), kMaxWait);
}

void sleep(double seconds, Clock& clock, std::stop_token stop) {
  if (!std::isfinite(seconds) || seconds <= 0) return;
  clock.sleepFor(durationFromSeconds(seconds), std::move(stop));
}

}  // namespace quv::rate_limit
