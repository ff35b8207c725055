// ClientLogin: the sign-in of one OIDC client id at one sign-in server, apart from the account. It signs
// the user in with the device flow, keeps the token as a secret of its own and hands out a usable access
// token (the bearer of MCP servers that name this client), renewing it with the refresh token. Renewals
// are single-flight; a sign-out drops whatever a renewal or a sign-in still running would have stored.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/account/oidc_client.h"
#include "engine/account/secret_store.h"
#include "engine/base/async.h"

namespace quv {

class ClientLogin {
 public:
  using Show = OIDCClient::Show;

  // `login` with its client id replaced by `clientID` and its scopes cleared, so the scopes come from the
  // discovery document. Polls no faster than once a second.
  ClientLogin(std::string clientID, const SignInServer& login, std::shared_ptr<SecretStore> store,
              std::shared_ptr<const HTTPClient> http, std::shared_ptr<Clock> clock = Clock::systemShared());

  // "quv-mac.client." + the client id + ".signin": one secret per client id, whatever the server.
  static std::string secretName(std::string_view clientID);

  const std::string clientID;
  const SignInServer server;

  // Whether a secret is stored under the name (not decoded); a failing store counts as none.
  bool hasSignIn() const;
  // Discovery, device authorization, `show`, polling, then the token is stored. A sign-out while this
  // runs drops the token and ends with notSignedIn.
  std::expected<void, SignInFailure> signIn(const Show& show, std::stop_token stop = {});
  // The stored access token while it is fresh, else a renewed one. Callers that arrive while a renewal
  // runs share it. notSignedIn: nothing stored, a token of another issuer, a refresh that yields nothing
  // (the secret is then deleted), a renewed token that cannot be stored or a sign-out meanwhile.
  std::expected<std::string, SignInFailure> accessToken(std::stop_token stop = {});
  // Deletes the stored token; whatever a running renewal or sign-in brings back afterwards is dropped.
  std::expected<void, SignInFailure> signOut();
  std::expected<void, SignInFailure> signOutNow() { return signOut(); }
  // The discovery document, fetched once and kept; a failure is not kept.
  std::expected<OIDCDiscovery, SignInFailure> discover(std::stop_token stop = {});
  // The stored token; nothing when none is stored, it does not decode or it belongs to another client id.
  std::expected<std::optional<SignInToken>, SignInFailure> stored() const;
  std::expected<void, SignInFailure> save(const SignInToken& token);

 private:
  using Renewal = std::expected<std::string, SignInFailure>;
  Renewal accessTokenOnce(std::uint64_t generation, std::stop_token stop);
  // Stores the token unless a sign-out came after `generation`, in which case it is notSignedIn.
  std::expected<void, SignInFailure> saveIfCurrent(const SignInToken& token, std::uint64_t generation);

  const std::shared_ptr<SecretStore> store_;
  const OIDCClient oidc_;
  std::mutex lock;
  std::optional<OIDCDiscovery> discovery_;
  // The renewal in flight; its generation is the sign-out counter.
  SingleFlight<Renewal> renewals_;
};

}  // namespace quv
