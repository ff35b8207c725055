// OIDCClient: the stateless sign-in client of one sign-in server. It reads the discovery document,
// runs the device sign-in and its token polling, refreshes tokens and ends a sign-in at the server.
// Every wait goes through its clock, and every operation ends at once when its stop token is requested.
// Tokens and codes travel only in request bodies to the server's own endpoints; nothing here logs them.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/account/oidc_answers.h"
#include "engine/account/sign_in_error.h"
#include "engine/account/sign_in_server.h"
#include "engine/account/sign_in_token.h"
#include "engine/base/clock.h"
#include "engine/net/http_client.h"

namespace quv {

class OIDCClient {
 public:
  using TokenAnswer = quv::TokenAnswer;

  // The margin of the freshness test, in seconds.
  static constexpr double expirySkew = 30;
  // The time limit of each server call when the user signs out everywhere, in seconds.
  static constexpr double serverSignOutTimeout = 5;
  // The polling interval when the server names none (RFC 8628, 3.2), in seconds.
  static constexpr double defaultPollInterval = 5;

  OIDCClient(SignInServer server, std::shared_ptr<const HTTPClient> http,
             std::shared_ptr<Clock> clock = Clock::systemShared(), double pollFloor = 1)
      : server(std::move(server)), http(std::move(http)), clock(std::move(clock)), pollFloor(pollFloor) {}

  const SignInServer server;
  const std::shared_ptr<const HTTPClient> http;
  const std::shared_ptr<Clock> clock;
  const double pollFloor;  // the shortest polling interval, in seconds

  // The server's discovery document; refused unless the issuer is https (http only on this machine).
  std::expected<OIDCDiscovery, SignInError> discover(std::stop_token stop = {}) const;
  // The scope string of the device authorization request.
  std::string scopes(const OIDCDiscovery& discovery) const;
  // A non-empty access token whose expiry lies more than expirySkew ahead.
  bool isFresh(const SignInToken& token) const;

  std::expected<DeviceAuthorization, SignInError> startDeviceLogin(const OIDCDiscovery& discovery,
                                                                   std::stop_token stop = {}) const;
  // Polls the token endpoint until the user approved (the token), refused (denied) or let the code
  // expire (codeExpired). A cancelled wait or poll ends with the cancellation; a failed poll ends the wait.
  std::expected<SignInToken, SignInFailure> waitForToken(const OIDCDiscovery& discovery,
                                                         const DeviceAuthorization& authorization,
                                                         std::stop_token stop = {}) const;
  // Shows the user code and the address (polling starts when `show` returns).
  using Show = std::function<void(const DeviceAuthorization&)>;
  // The device sign-in from its start to the token: the device login started, shown, then waited for.
  std::expected<SignInToken, SignInFailure> deviceSignIn(const OIDCDiscovery& discovery, const Show& show,
                                                         std::stop_token stop = {}) const;
  std::expected<TokenAnswer, SignInFailure> tokenRequest(const OIDCDiscovery& discovery, const http::FormPairs& form,
                                                         std::stop_token stop = {}) const;

  // The renewed token, or nothing when it cannot be renewed (no refresh token, or "invalid_grant").
  std::expected<std::optional<SignInToken>, SignInFailure> refresh(const SignInToken& token,
                                                                   const OIDCDiscovery& discovery,
                                                                   std::stop_token stop = {}) const;
  // Revokes the refresh token, then ends the server session; gives the two outcome codes in that order
  // ("revoke_ok", "end_session_no_id_token", …). Each call runs under `seconds`; nothing fails.
  std::vector<std::string> endServerSession(const SignInToken& token, const OIDCDiscovery& discovery, double seconds,
                                            std::stop_token stop = {}) const;

 private:
  std::string serverCall(std::string_view name, const std::optional<std::string>& endpoint, const http::FormPairs& form,
                         double seconds, std::stop_token stop) const;
};

}  // namespace quv
