// One HTTP/1.1 request and its response over a fresh connection to an address that was resolved and
// checked before the call. Nothing is resolved, followed, retried, kept or cached; one deadline covers
// connecting, sending and receiving.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <stop_token>

#include "engine/base/async.h"
#include "engine/base/clock.h"
#include "engine/net/http1_response_parser.h"
#include "engine/net/http_message.h"
#include "engine/net/pinned_connection.h"
#include "engine/net/pinned_http_error.h"
#include "engine/net/resolved_target.h"

namespace quv::pinned_http_exchange {

// Checks the request against the target (present, with candidates, for the request's host), prepares TLS,
// connects to the candidates in order (the first that connects is used; a tlsNotImplemented ends the
// tries, any other failure moves on, and none left is connectFailed), sends the request and reads the
// response until the parser is done or the peer closes. The answer carries the body, the status, the
// headers (a repeated name's values joined with ", ") and the request's URL; a body cut at the limit is
// returned as it is. `timeoutSeconds` bounds everything after the checks (timedOut); `stop` cancels.
// The request's own `timeout` is not used.
std::expected<HTTPAnswer, PinnedFailure> perform(const HTTPRequest& request,
                                                 const std::optional<ResolvedTarget>& target,
                                                 const PinnedConnector& connector, const TLSConfigurator& tls,
                                                 double timeoutSeconds, const HTTP1ResponseParser::Limits& limits,
                                                 std::stop_token stop = {}, Clock& clock = Clock::system());

// Runs `operation(token)` (which gives std::expected<T, PinnedFailure>) against a timer of `seconds` on
// `clock`: timedOut when the timer ends first, a cancellation when `stop` does; the operation's token is
// stopped then, and the call returns once the operation has.
template <class Operation>
auto withDeadline(double seconds, Operation&& operation, std::stop_token stop = {}, Clock& clock = Clock::system())
    -> std::invoke_result_t<Operation&, std::stop_token> {
  const Duration timeout = durationFromSeconds(seconds);
  auto raced = raceDeadline(std::forward<Operation>(operation), timeout, std::move(stop), clock);
  if (raced) return std::move(*raced);
  if (raced.error() == RaceEnd::timedOut) return std::unexpected(PinnedHTTPError::timedOut);
  return std::unexpected(PinnedCancelled{});
}

}  // namespace quv::pinned_http_exchange
