// A sign-in server on loopback (plain or TLS) that speaks OIDC discovery, device authorization
// (RFC 8628), the token endpoint with its polling errors, token revocation (RFC 7009) and end-session,
// with the headers and bodies such providers send. Every route answers from a queue of scripted answers
// first and then from its standing answer, and every request is recorded.
//
//   FakeOIDC oidc(ca.serverIdentity());
//   oidc.answer(oidc_wire::tokenRoute, oidc_wire::tokenError("slow_down"));
//   oidc.answer(oidc_wire::tokenRoute, oidc_wire::token("at-1", "rt-1", "id-1", 3600));
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/http_server.h"

namespace quv::test {

namespace oidc_wire {

inline constexpr std::string_view discoveryRoute = "GET /.well-known/openid-configuration";
inline constexpr std::string_view deviceRoute = "POST /device/auth";
inline constexpr std::string_view tokenRoute = "POST /token";
inline constexpr std::string_view revocationRoute = "POST /token/revocation";
inline constexpr std::string_view endSessionRoute = "POST /session/end";

// The discovery document of a provider at `issuer` (its own base URL) whose endpoints sit on `base`.
std::string discoveryDocument(const std::string& issuer, const std::string& base);
// 200 with a JSON body and the no-store headers of OAuth answers.
Response json(int status, std::string body);
Response deviceAuthorization(const std::string& deviceCode, const std::string& userCode,
                             const std::string& verificationURI, std::optional<std::int64_t> expiresIn = 600,
                             std::optional<std::int64_t> interval = std::nullopt);
// An OAuth error answer: {"error": code, "error_description": …}, 400 unless another status is given.
Response tokenError(const std::string& code, int status = 400);
// A token answer; optional members are left out when absent.
Response token(const std::string& accessToken, const std::optional<std::string>& refreshToken,
               const std::optional<std::string>& idToken, std::optional<std::int64_t> expiresIn = 3600);

}  // namespace oidc_wire

class FakeOIDC {
 public:
  explicit FakeOIDC(std::optional<TLSIdentity> tls = std::nullopt);

  // The issuer: this server's base URL.
  std::string issuer() const { return server_.baseURL(); }
  // The full URL of a route's path ("POST /token" → "https://127.0.0.1:PORT/token").
  std::string endpoint(std::string_view route) const;

  // Queues an answer for the next request of the route.
  void answer(std::string_view route, Response response);
  // Replaces the route's standing answer (used once its queue is empty).
  void standing(std::string_view route, Response response);
  // The requests that reached the route, in order.
  std::vector<RecordedRequest> requests(std::string_view route) const;

  HTTPServer& server() { return server_; }

 private:
  Response next(const RecordedRequest& request);

  mutable std::mutex lock;
  std::map<std::string, std::deque<Response>, std::less<>> queued_;
  std::map<std::string, Response, std::less<>> standing_;
  HTTPServer server_;
};

}  // namespace quv::test
