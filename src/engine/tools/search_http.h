// SearchHTTP: the one sender of the web-search backends. It stamps the User-Agent, refuses answers over
// 4 MiB, retries a transport error at once and a rate-limited answer after the wait its headers ask for
// (at most 30 s), and classifies every other outcome as a SearchFailure (key, quota or network).
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

#include "engine/base/clock.h"
#include "engine/foundation/model_error.h"
#include "engine/net/http_client.h"

namespace quv {

struct SearchFailure {
  enum class Kind {
    key,      // the service refused the key
    quota,    // rate limit or exhausted quota
    network,  // anything else: transport, protocol, unexpected status, unreadable answer
  };
  std::string provider;  // "brave", "tavily" or "relay"
  Kind kind = Kind::network;
  std::string detail;
  int status = 0;  // the HTTP status the failure came from; 0 when none

  // "websearch: <provider>: <detail>".
  std::string describe() const;
  friend bool operator==(const SearchFailure&, const SearchFailure&) = default;
};

// The gateway refused the key that the user's account supplied.
struct SearchError {
  enum class Kind { rejectedKey };
  Kind kind = Kind::rejectedKey;
  static constexpr std::string_view rejectedKeyText = "websearch: the search key was rejected — sign in again";
  std::string describe() const { return std::string(rejectedKeyText); }
  friend bool operator==(const SearchError&, const SearchError&) = default;
};

// What a search fails with: a classified failure, the account key's refusal, or an error that passed
// through unchanged (a cancellation, the account key source's own failure).
using WebSearchError = std::variant<SearchFailure, SearchError, ModelError>;

class SearchHTTP {
 public:
  static constexpr std::size_t maxBody = 4'194'304;
  static constexpr double longestWait = 30;

  // The client the application gives every search: 15 s, bodies read up to one byte over `maxBody`.
  static std::shared_ptr<const HTTPClient> standardClient();

  // `clock` gives the time X-RateLimit-Reset is compared with and takes the waits between attempts.
  explicit SearchHTTP(std::shared_ptr<const HTTPClient> http, Clock& clock = Clock::system())
      : http_(std::move(http)), clock_(&clock) {}

  // Sends up to `attempts` (at least 1) freshly built requests and gives the body of a 2xx answer. A
  // request that would carry a key over plain http to a host that is not this machine is never sent.
  std::expected<std::string, WebSearchError> send(std::string_view provider, int attempts,
                                                  const std::function<HTTPRequest()>& build,
                                                  std::stop_token stop) const;
  // Seconds to wait after a 429 answer, 0 to 30: Retry-After when it is a whole number of seconds, else
  // the X-RateLimit-Reset moment less now, else 5.
  double backoff(const HTTPResponse& answer) const;

  Clock& clock() const { return *clock_; }

 private:
  std::shared_ptr<const HTTPClient> http_;
  Clock* clock_;
};

}  // namespace quv
