// MCPHTTPTransport: JSON-RPC to an MCP server over streamable HTTP. Every message is one POST to the
// server's endpoint and the answer comes back in the body, as JSON or as an event stream. It adds the
// configured headers, a bearer token fetched for every request (renewed once after a 401), per-request
// extra headers, the session id the server hands out and the agreed protocol version; it retries one short
// rate-limit wait, picks the session up again once when the server has forgotten it, and ends the
// server-side session with a DELETE when closed.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "engine/base/clock.h"
#include "engine/json/json_value.h"
#include "engine/mcp/mcp_transport.h"
#include "engine/net/http_client.h"
#include "engine/net/http_message.h"

namespace quv {

class MCPHTTPTransport final : public MCPTransport {
 public:
  // The bearer token; called once for every request built. Must be safe to call from any thread.
  using TokenSource = std::function<std::expected<std::string, MCPFailure>(std::stop_token)>;
  // Asks the token's owner for a fresh token, used after a 401.
  using TokenRenewal = std::function<std::expected<void, MCPFailure>(std::stop_token)>;
  // Headers computed anew for every request, given the session the request is made for (none when the
  // caller named none).
  using ExtraHeaders = std::function<HTTPHeaderFields(const std::optional<std::string>& callingSession)>;

  // The longest Retry-After wait that is waited out and retried once; longer ones fail at once.
  static constexpr double shortRateLimitWait = 2;
  // At most this many bytes of a failed answer's body reach its error text.
  static constexpr std::size_t errorBodyBytes = 300;

  MCPHTTPTransport(std::string url, HTTPHeaderFields headers, TokenSource token, ExtraHeaders extraHeaders,
                   std::shared_ptr<const HTTPClient> http, TokenRenewal renewToken = {},
                   Clock& clock = Clock::system());

  std::expected<JSONValue, MCPFailure> request(const JSONValue& message, std::stop_token stop = {},
                                               const std::optional<std::string>& callingSession = {}) override;
  std::expected<void, MCPFailure> notify(const JSONValue& message, std::stop_token stop = {}) override;
  void setProtocolVersion(std::string version) override;
  void close() override;

  std::optional<std::string> sessionID() const;

 private:
  struct Built {
    HTTPRequest request;
    std::string token;                     // the bearer token it carries; empty without a token source
    std::optional<std::string> sessionID;  // the session id it carries
  };
  struct Exchange {
    HTTPAnswer answer;
    std::string token;
    std::optional<std::string> sessionID;
  };

  std::expected<Built, MCPFailure> makeRequest(const std::string& method, const JSONValue* message,
                                               std::stop_token stop,
                                               const std::optional<std::string>& callingSession = {});
  std::expected<Exchange, MCPFailure> sendOnce(const JSONValue& message, std::stop_token stop,
                                               const std::optional<std::string>& callingSession);
  std::expected<Exchange, MCPFailure> sendWithRetries(const JSONValue& message, std::stop_token stop,
                                                      const std::optional<std::string>& callingSession = {});
  std::expected<HTTPAnswer, MCPFailure> post(const JSONValue& message, std::stop_token stop,
                                             const std::optional<std::string>& callingSession = {});
  bool resumeSession(const std::string& forgotten, std::stop_token stop);

  const std::string url_;
  const HTTPHeaderFields headers_;
  const TokenSource token_;
  const ExtraHeaders extraHeaders_;
  const std::shared_ptr<const HTTPClient> http_;
  const TokenRenewal renewToken_;
  Clock& clock_;

  mutable std::mutex lock;
  std::optional<std::string> sessionID_;
  std::optional<std::string> protocolVersion_;
  // The handshake as the connection sent it, sent again when the server has forgotten the session.
  std::optional<JSONValue> initialize_;
  std::optional<JSONValue> initialized_;
  // Held while one request picks a forgotten session up again, so that it happens once.
  std::mutex resumeLock;
};

}  // namespace quv
