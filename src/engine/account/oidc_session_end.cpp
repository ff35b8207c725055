/*
 * Renews a token and ends a sign-in at the server. refresh reports failures to its caller, while
 * endServerSession turns each result into a short outcome code and goes on to its second call
 * whatever the first one gave. The codes are built in serverCall from the call's name and a
 * suffix, and hold no token or address.
 */
#include "engine/account/oidc_client.h"
#include "engine/account/within_time.h"
#include "engine/foundation/url_loading_code.h"
#include "engine/net/strict_url.h"

namespace quv {

namespace {

// The suffix of a server call whose request could not be carried out.
std::string_view failureSuffix(const ModelError& error) {
  // Cancellation is asked first because such an error need not carry a transport failure, and
  // would then end as "_failed".
  if (error.isCancellation()) return "_cancelled";
  const TransportFailure* failure = error.transport();
  if (!failure) return "_failed";
  switch (url_loading::of(*failure)) {
    case url_loading::cancelled:
      return "_cancelled";
    case url_loading::timedOut:
      return "_timeout";
    case url_loading::notConnectedToInternet:
    case url_loading::networkConnectionLost:
    case url_loading::cannotConnectToHost:
    case url_loading::cannotFindHost:
    case url_loading::dnsLookupFailed:
      return "_offline";
    default:
      return "_failed";
  }
}

}  // namespace

std::expected<std::optional<SignInToken>, SignInFailure> OIDCClient::refresh(const SignInToken& token,
                                                                             const OIDCDiscovery& discovery,
                                                                             std::stop_token stop) const {
  if (!token.refreshToken || token.refreshToken->empty()) return std::optional<SignInToken>{};
  auto answer = tokenRequest(
      discovery,
      {{"grant_type", "refresh_token"}, {"refresh_token", *token.refreshToken}, {"client_id", server.clientID}},
      std::move(stop));
  if (!answer) return std::unexpected(answer.error());
  if (const std::string* code = answer->error()) {
    // "invalid_grant" means that the refresh token is expired, revoked or otherwise no longer
    // accepted. It gives nothing instead of an error, so the caller can tell "sign in again" from
    // a failure that may pass.
    if (*code == "invalid_grant") return std::optional<SignInToken>{};
    return std::unexpected(SignInError::failed("token refresh: " + *code));
  }
  SignInToken renewed = *answer->token();
  // A server may leave out the refresh and ID tokens when it renews. The old ones are carried
  // over, as the next refresh and endServerSession would otherwise have none to send.
  if (!renewed.refreshToken) renewed.refreshToken = token.refreshToken;
  if (!renewed.idToken) renewed.idToken = token.idToken;
  return renewed;
}

std::vector<std::string> OIDCClient::endServerSession(const SignInToken& token, const OIDCDiscovery& discovery,
                                                      double seconds, std::stop_token stop) const {
  std::vector<std::string> outcomes;
  // An outcome is pushed on both branches, here and below, so the list has two entries in a fixed
  // order.
  if (token.refreshToken && !token.refreshToken->empty()) {
    outcomes.push_back(serverCall(
        "revoke", discovery.revocationEndpoint,
        {{"client_id", server.clientID}, {"token", *token.refreshToken}, {"token_type_hint", "refresh_token"}}, seconds,
        stop));
  } else {
    outcomes.push_back("revoke_no_token");
  }
  if (token.idToken && !token.idToken->empty()) {
    outcomes.push_back(serverCall("end_session", discovery.endSessionEndpoint,
                                  {{"client_id", server.clientID}, {"id_token_hint", *token.idToken}}, seconds, stop));
  } else {
    outcomes.push_back("end_session_no_id_token");
  }
  return outcomes;
}

std::string OIDCClient::serverCall(std::string_view name, const std::optional<std::string>& endpoint,
                                   const http::FormPairs& form, double seconds, std::stop_token stop) const {
  const std::string call(name);
  if (!endpoint) return call + "_no_endpoint";
  auto parts = strict_url::parse(*endpoint);
  // Stricter than oidc_address::isSecure: plain http is refused on a loopback host as well.
  if (!parts || parts->scheme != "https") return call + "_not_https";
  if (stop.stop_requested()) return call + "_cancelled";
  const HTTPRequest request = http::post(*endpoint, form);
  // The limit holds for this one call: with 5 seconds each, the two calls of endServerSession can
  // take about 10 together. The lambda passes on the inner stop token, the one withinTime hands
  // it, so the request can be ended by it.
  auto answer = withinTime(
      seconds, [&](std::stop_token inner) { return http->send(request, std::move(inner)); }, std::move(stop), *clock);
  // The result is nested: the outer error says that the time ran out or the call was stopped, the
  // inner one that the request itself failed.
  if (!answer) return call + (answer.error() == ServerCallError::timeout ? "_timeout" : "_cancelled");
  if (!*answer) return call + std::string(failureSuffix(answer->error()));
  const int status = (*answer)->response.status;
  if (status >= 200 && status <= 299) return call + "_ok";
  // A "revoke" call answered with 503 gives "revoke_http_503".
  return call + "_http_" + std::to_string(status);
}

}  // namespace quv
