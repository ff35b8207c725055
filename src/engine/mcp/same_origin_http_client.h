// SameOriginHTTPClient: the HTTPClient through which MCP servers are reached. Each call sends one request
// and the redirects it leads to, with four guards: a ceiling on the answer's size, a time limit, redirects
// followed only within the origin of the request (so the sign-in token and configured headers never reach
// another server) and at most ten times, and an optional pin of the server's public key.
#pragma once

#include <cstddef>
#include <expected>
#include <stop_token>
#include <string>

#include "engine/net/http_client.h"

namespace quv {

class SameOriginHTTPClient final : public HTTPClient {
 public:
  static constexpr int maxRedirects = 10;

  // `timeout` (seconds) replaces every request's own idle limit. An empty `tlsPin` pins nothing: the usual
  // certificate checks apply. With a pin, the key check takes the place of the chain and name checks.
  SameOriginHTTPClient(std::size_t maxBytes, double timeout, bool followsRedirects, std::string tlsPin);

  // The final answer, whatever its status (a redirect that is not followed is an answer too). Refusals fail
  // with a protocol error carried through ModelError (mcp_failure::fromHTTP reads it back): a redirect
  // without a usable address, to another origin or past the tenth, a body over `maxBytes`, a key that does
  // not match the pin. Transport failures and cancellation pass through as the session reports them.
  std::expected<HTTPAnswer, ModelError> send(const HTTPRequest& request, std::stop_token stop = {}) const override;

  const std::size_t maxBytes;
  const double timeout;
  const bool followsRedirects;
  const std::string tlsPin;

 private:
  std::expected<HTTPAnswer, ModelError> once(HTTPRequest request, std::stop_token stop) const;
};

}  // namespace quv
