/*
 * Fetches the discovery document, chooses the scopes to ask for and tests whether an access token
 * can still be used. The result of discover is handed to the other calls of the client by the
 * caller, since the client does not store it.
 */
#include "engine/account/oidc_client.h"

#include <algorithm>

namespace quv {

std::expected<OIDCDiscovery, SignInError> OIDCClient::discover(std::stop_token stop) const {
  // Device codes and tokens go where this document says: only a server reached over TLS may say it.
  if (!oidc_address::isSecure(server.issuer)) {
    return std::unexpected(SignInError::discovery("the sign-in server must use https"));
  }
  HTTPRequest request{http::url(server.issuer, ".well-known/openid-configuration")};
  request.setHeader("Accept", "application/json");
  auto answer = http->send(request, std::move(stop));
  if (!answer) return std::unexpected(SignInError::discovery(answer.error().describe()));
  const int status = answer->response.status;
  if (status < 200 || status > 299) return std::unexpected(SignInError::discovery("HTTP " + std::to_string(status)));
  auto object = http::object(answer->body);
  if (!object) return std::unexpected(SignInError::discovery("unreadable answer"));
  return OIDCDiscovery::read(*object, server);
}

std::string OIDCClient::scopes(const OIDCDiscovery& discovery) const {
  if (server.scopes && !server.scopes->empty()) return *server.scopes;
  const auto& supported = discovery.scopesSupported;
  // A refresh token is only asked for when the server lists the scope for it.
  if (std::find(supported.begin(), supported.end(), "offline_access") != supported.end()) {
    return "openid profile email offline_access";
  }
  return "openid profile email";
}

bool OIDCClient::isFresh(const SignInToken& token) const {
  // The comparison is strict: with a margin of 30 seconds, a token that expires at second 100 is
  // fresh at 69 and no longer at 70.
  return !token.accessToken.empty() && clock->now() + durationFromSeconds(expirySkew) < token.expiry;
}

}  // namespace quv
