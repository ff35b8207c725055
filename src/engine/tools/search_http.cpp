/*
 * Sends search requests and sorts each outcome into a body, a classified failure or a
 * cancellation. Only transport errors and 429 answers lead to another round of the loop in send;
 * other statuses settle the call at once, server errors included. backoff reads the waiting time
 * from the answer's headers and takes the current time from the same clock that performs the wait.
 */
#include "engine/tools/search_http.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

#include "engine/base/decimal_integer.h"
#include "engine/net/key_redirect.h"
#include "engine/net/strict_url.h"
#include "engine/net/user_agent.h"

namespace quv {

namespace {

// A whole decimal number: an optional sign and digits only, within 64 bits.
std::optional<std::int64_t> wholeNumber(const std::optional<std::string>& text) {
  return text ? decimalInteger(*text) : std::nullopt;
}

bool carriesKey(const HTTPRequest& request) {
  const auto names = key_redirect::keyHeaders();
  return std::any_of(names.begin(), names.end(),
                     [&](std::string_view name) { return request.header(name).has_value(); });
}

SearchFailure failure(std::string_view provider, SearchFailure::Kind kind, std::string detail, int status) {
  return SearchFailure{std::string(provider), kind, std::move(detail), status};
}

}  // namespace

std::string SearchFailure::describe() const { return "websearch: " + provider + ": " + detail; }

std::shared_ptr<const HTTPClient> SearchHTTP::standardClient() {
  static const auto client = std::make_shared<const CurlHTTPClient>(std::chrono::seconds(15), maxBody + 1);
  return client;
}

std::expected<std::string, WebSearchError> SearchHTTP::send(std::string_view provider, int attempts,
                                                            const std::function<HTTPRequest()>& build,
                                                            std::stop_token stop) const {
  using Kind = SearchFailure::Kind;
  for (int attempt = 1;; ++attempt) {
    // Retries and waits count against one budget: with 2 attempts, a transport error followed by a
    // 429 ends as a quota failure without waiting.
    const bool last = attempt >= attempts;
    HTTPRequest request = build();
    request.setHeader("User-Agent", user_agent::value("websearch"));
    // Checked on each built request just before sending, and only when a key header is present; a
    // request without one may use plain http.
    if (carriesKey(request) && !strict_url::protectsCredentials(request.url)) {
      return std::unexpected(
          failure(provider, Kind::network,
                  "key not sent: " + request.url + " is plain http to another machine — use an https address", 0));
    }
    auto answer = http_->send(request, stop);
    if (!answer) {
      // Tested before the retry, so a stopped request is neither sent again nor reported as an
      // unreachable backend.
      if (stop.stop_requested()) return std::unexpected(ModelError(Cancellation{}));
      if (!last) continue;
      return std::unexpected(failure(provider, Kind::network, "backend unreachable: " + answer.error().describe(), 0));
    }
    // The standard client reads one byte past the limit, which lets this test tell a body of
    // exactly maxBody bytes, accepted, from a longer one.
    if (answer->body.size() > maxBody) {
      return std::unexpected(failure(provider, Kind::network,
                                     "read response: response body exceeds " + std::to_string(maxBody) + " bytes", 0));
    }
    const int status = answer->response.status;
    if (status == 401 || status == 403 || status == 422) {
      return std::unexpected(
          failure(provider, Kind::key, "invalid API key (HTTP " + std::to_string(status) + ")", status));
    }
    if (status == 429) {
      if (last)
        return std::unexpected(failure(provider, Kind::quota, "rate limited or quota exhausted (HTTP 429)", 429));
      const double wait = backoff(answer->response);
      // A wait of 0 skips the sleep and retries at once. A false result is treated as an
      // interrupted wait and ends the call.
      if (wait > 0 && !clock_->sleepFor(durationFromSeconds(wait), stop)) {
        return std::unexpected(failure(provider, Kind::network, "canceled while waiting for rate-limit backoff", 0));
      }
      continue;
    }
    if (status >= 200 && status <= 299) return std::move(answer->body);
    return std::unexpected(failure(provider, Kind::network, "HTTP " + std::to_string(status), status));
  }
}

double SearchHTTP::backoff(const HTTPResponse& answer) const {
  // "120" is cut to 30 and "0" means no wait. A negative number or a date is not usable here and
  // falls through to the reset header.
  if (const auto seconds = wholeNumber(answer.header("Retry-After")); seconds && *seconds >= 0) {
    return static_cast<double>(std::min<std::int64_t>(*seconds, static_cast<std::int64_t>(longestWait)));
  }
  const auto reset = wholeNumber(answer.header("X-RateLimit-Reset"));
  if (!reset) return 5;
  const double now = std::chrono::duration<double>(clock_->now().time_since_epoch()).count();
  // The reset value is read as seconds since the epoch: at 1000, a reset of 1012 gives 12, one of
  // 990 gives 0 and one of 1100 gives 30.
  return std::clamp(static_cast<double>(*reset) - now, 0.0, longestWait);
}

}  // namespace quv
