// HTTPClient: the interface of every sender of a single HTTP request. A completed exchange with any status
// is a result; only a request that cannot be carried out fails. CurlHTTPClient is the real one.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <stop_token>

#include "engine/foundation/model_error.h"
#include "engine/net/http_helpers.h"
#include "engine/net/http_message.h"

namespace quv {

class HTTPClient {
 public:
  virtual ~HTTPClient() = default;
  // Requesting `stop` cancels the transfer.
  virtual std::expected<HTTPAnswer, ModelError> send(const HTTPRequest& request, std::stop_token stop = {}) const = 0;
};

// Sends through the shared session with the same-origin redirect rule. Every request gets this client's
// time limit in place of its own. The body is read up to `maxBodyBytes` (by default one byte more than
// http::object accepts, so an oversized answer still reads as oversized); a longer one is cut there and
// marked truncated.
class CurlHTTPClient final : public HTTPClient {
 public:
  explicit CurlHTTPClient(std::chrono::duration<double> timeout, std::size_t maxBodyBytes = http::maxObjectBytes + 1)
      : timeout(timeout), maxBodyBytes(maxBodyBytes) {}

  std::expected<HTTPAnswer, ModelError> send(const HTTPRequest& request, std::stop_token stop = {}) const override;

  const std::chrono::duration<double> timeout;
  const std::size_t maxBodyBytes;
};

// A client for answers that only ever need to be short: it follows no redirect (a 3xx is the answer),
// stops reading once `maxBytes` of the body have arrived and returns what came (marked truncated), and
// gives every request `timeout` both as its idle limit and as the limit of the whole exchange.
class LimitedHTTPClient final : public HTTPClient {
 public:
  LimitedHTTPClient(std::size_t maxBytes, std::chrono::duration<double> timeout)
      : maxBytes(maxBytes), timeout(timeout) {}

  std::expected<HTTPAnswer, ModelError> send(const HTTPRequest& request, std::stop_token stop = {}) const override;

  const std::size_t maxBytes;
  const std::chrono::duration<double> timeout;
};

}  // namespace quv
