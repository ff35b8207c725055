/*
 * Pins the short kind string that each failure is reduced to, first from a bare HTTP status and
 * then from whole error values. Several rules can fit one error, so many rows exist to fix which
 * rule wins: the status, a code in the body, or the wording of the message. A change in the order
 * of those checks shows up here as a different kind.
 */
#include "engine/foundation/error_kind.h"

#include <gtest/gtest.h>

namespace quv {
namespace {

TEST(ErrorKind, HttpStatusesInOrder) {
  struct Case {
    int status;
    bool overflow;
    const char* kind;
  };
  // The overflow flag changes the result only at 413, where it separates "context_overflow" from
  // "http_413"; 401, 404 and 500 keep their own kind with it set. A status without a named kind,
  // even 0, is put into the string as "http_" and the number.
  const Case cases[] = {
      {401, true, "auth"},      {403, false, "auth"},   {404, true, "not_found"},        {429, false, "rate_limited"},
      {500, true, "server"},    {503, false, "server"}, {413, true, "context_overflow"}, {413, false, "http_413"},
      {400, false, "http_400"}, {0, false, "http_0"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_kind::http(c.status, c.overflow), c.kind) << c.status;
}

TEST(ErrorKind, EveryKindOfFailure) {
  // Used with 400 and 403: the code in the body turns a 400 into "rate_limited", but a 403 stays
  // "auth".
  const std::string limitedBody = R"({"error":{"code":"rate_limit_error","message":"slow down"}})";
  // Has no code, so overflow can be told only from the message. At 401 the status still wins; at
  // 413 this body gives "context_overflow", while "too big" gives "http_413".
  const std::string overflowBody = R"({"error":{"message":"This model's maximum context length is 8192 tokens"}})";
  using K = TransportFailure::Kind;
  struct Case {
    ModelError error;
    const char* kind;
  };
  // The tools code is matched without regard to case or outer spaces, and yields to a 404. An
  // "invalid_request_error" is "context_overflow" when its message says the prompt is too long,
  // otherwise "http_400". An unknown API type falls back to its message, so "mystery" gives
  // "timeout" or "other". A transport failure of kind `other` can still come out as "connection",
  // as the reset by peer does.
  const Case cases[] = {
      {SessionRenewed{}, "tools_not_supported"},
      {ProviderError::streamCut(StreamEnd::idleTimeout, "m", 30), "idle_timeout"},
      {ProviderError::streamCut(StreamEnd::truncated, "m", 0), "truncated"},
      {ProviderError::http(400, R"({"error":{"code":" Tools_Not_Supported "}})"), "tools_not_supported"},
      {ProviderError::http(404, R"({"error":{"code":"tools_not_supported"}})"), "not_found"},
      {ProviderError::http(400, limitedBody), "rate_limited"},
      {ProviderError::http(403, limitedBody), "auth"},
      {ProviderError::http(401, overflowBody), "auth"},
      {ProviderError::http(413, overflowBody), "context_overflow"},
      {ProviderError::http(413, "too big"), "http_413"},
      {ProviderError::http(503, "unavailable"), "server"},
      {ProviderError::http(429, ""), "rate_limited"},
      {ProviderError::api("rate_limit_error", "x"), "rate_limited"},
      {ProviderError::api("authentication_error", "x"), "auth"},
      {ProviderError::api("permission_error", "x"), "auth"},
      {ProviderError::api("not_found_error", "x"), "not_found"},
      {ProviderError::api("api_error", "x"), "server"},
      {ProviderError::api("overloaded_error", "x"), "server"},
      {ProviderError::api("invalid_request_error", "prompt is too long: 210000 tokens > 200000 maximum"),
       "context_overflow"},
      {ProviderError::api("invalid_request_error", "max_tokens must be positive"), "http_400"},
      {ProviderError::api("mystery", "request timed out upstream"), "timeout"},
      {ProviderError::api("mystery", "something"), "other"},
      {ProviderError::rateLimited("", ""), "rate_limited"},
      {ProviderError::invalidResponse("unexpected EOF in stream"), "connection"},
      {ProviderError::invalidResponse("exceeds the context window"), "context_overflow"},
      {ProviderError::invalidResponse("no choices"), "other"},
      {Cancellation{}, "canceled"},
      {TransportFailure{K::connection, 6, "Could not resolve host"}, "connection"},
      {TransportFailure{K::connection, 35, "SSL connect error"}, "connection"},
      {TransportFailure{K::timeout, 28, "Operation timed out"}, "timeout"},
      {TransportFailure{K::canceled, 42, "Callback aborted"}, "canceled"},
      {TransportFailure{K::other, 3, "URL using bad/illegal format"}, "other"},
      {TransportFailure{K::other, 56, "Connection reset by peer"}, "connection"},
      {OtherError{"", "dial tcp: connection refused"}, "connection"},
      {OtherError{"", "lookup api: no such host"}, "connection"},
      {OtherError{"", "remote error: tls: handshake failure"}, "connection"},
      {OtherError{"", "Rate limit reached for requests"}, "rate_limited"},
      {OtherError{"", "Timeout while waiting"}, "timeout"},
      {OtherError{"", "exit status 1"}, "other"},
  };
  // The error's text is printed on a mismatch, since the expected kind alone is shared by many
  // rows and would not tell which one failed.
  for (const Case& c : cases) EXPECT_EQ(error_kind::of(c.error), c.kind) << c.error.genericText();
}

}  // namespace
}  // namespace quv
