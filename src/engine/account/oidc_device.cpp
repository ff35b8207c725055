/*
 * Runs the device sign-in: deviceSignIn requests a code, has it shown, then waitForToken polls
 * until there is a token or a final refusal. Each poll goes through tokenRequest, which refresh
 * uses as well, so both get their answers read by the same rules. Errors are passed up as they
 * are, and a cancellation stays distinct from a failed sign-in.
 */
#include <algorithm>

#include "engine/account/oidc_client.h"

namespace quv {

namespace {

bool isSuccess(int status) { return status >= 200 && status <= 299; }

}  // namespace

std::expected<DeviceAuthorization, SignInError> OIDCClient::startDeviceLogin(const OIDCDiscovery& discovery,
                                                                             std::stop_token stop) const {
  auto answer =
      http->send(http::post(discovery.deviceEndpoint, {{"client_id", server.clientID}, {"scope", scopes(discovery)}}),
                 std::move(stop));
  if (!answer) return std::unexpected(SignInError::deviceStart(answer.error().describe()));
  const int status = answer->response.status;
  // The body is only parsed for a 2xx status, so a refusal and an unreadable body give the same
  // message with the status in it.
  auto object = isSuccess(status) ? http::object(answer->body) : std::nullopt;
  if (!object) return std::unexpected(SignInError::deviceStart("HTTP " + std::to_string(status)));
  auto authorization = DeviceAuthorization::read(*object);
  if (!authorization) return std::unexpected(SignInError::deviceStart("incomplete answer from the sign-in server"));
  return *authorization;
}

std::expected<SignInToken, SignInFailure> OIDCClient::waitForToken(const OIDCDiscovery& discovery,
                                                                   const DeviceAuthorization& authorization,
                                                                   std::stop_token stop) const {
  // With interval 3 and a floor of 1 the wait is 3 seconds; with interval 0 it is 5; a floor of 10
  // would raise both to 10.
  const double asked = authorization.interval > 0 ? static_cast<double>(authorization.interval) : defaultPollInterval;
  double interval = std::max(pollFloor, asked);
  const double lifetime = authorization.expiresIn >= 1 ? static_cast<double>(authorization.expiresIn) : 600.0;
  const WallTime deadline = clock->now() + durationFromSeconds(lifetime);
  const http::FormPairs poll{{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                             {"device_code", authorization.deviceCode},
                             {"client_id", server.clientID}};
  while (true) {
    // The wait comes before the first poll too. The stop token is asked again after the sleep, so
    // that a stop requested as the sleep ends sends no further request.
    if (!clock->sleepFor(durationFromSeconds(interval), stop) || stop.stop_requested())
      return std::unexpected(Cancellation{});
    auto answer = tokenRequest(discovery, poll, stop);
    if (!answer) return std::unexpected(answer.error());
    if (const SignInToken* token = answer->token()) return *token;
    // TokenAnswer holds either a token or a code, so with no token the pointer cannot be null.
    const std::string& code = *answer->error();
    // The longer interval holds for all later polls, as RFC 8628 demands: 5 becomes 10, then 15
    // after a second "slow_down".
    if (code == "slow_down") {
      interval += 5;
    } else if (code == "expired_token") {
      return std::unexpected(SignInError::codeExpired());
    } else if (code == "access_denied") {
      return std::unexpected(SignInError::denied());
    } else if (code != "authorization_pending") {
      return std::unexpected(SignInError::failed(code));
    }
    // Checked after the poll, so one poll takes place even when the lifetime is shorter than the
    // interval. Only "authorization_pending" and "slow_down" get this far.
    if (clock->now() > deadline) return std::unexpected(SignInError::codeExpired());
  }
}

std::expected<OIDCClient::TokenAnswer, SignInFailure> OIDCClient::tokenRequest(const OIDCDiscovery& discovery,
                                                                               const http::FormPairs& form,
                                                                               std::stop_token stop) const {
  auto answer = http->send(http::post(discovery.tokenEndpoint, form), std::move(stop));
  if (!answer) return std::unexpected(answer.error());
  // The expiry counts from the moment the answer is read, not from when the request was sent.
  auto read = TokenAnswer::read(answer->response.status, http::object(answer->body), discovery.issuer, server.clientID,
                                clock->now());
  if (!read) return std::unexpected(read.error());
  return *read;
}

std::expected<SignInToken, SignInFailure> OIDCClient::deviceSignIn(const OIDCDiscovery& discovery, const Show& show,
                                                                   std::stop_token stop) const {
  auto authorization = startDeviceLogin(discovery, stop);
  if (!authorization) return std::unexpected(authorization.error());
  // Runs on the calling thread, so a `show` that blocks delays the first poll. The lifetime of the
  // code is counted from the start of waitForToken, after this returns.
  show(*authorization);
  return waitForToken(discovery, *authorization, std::move(stop));
}

}  // namespace quv
