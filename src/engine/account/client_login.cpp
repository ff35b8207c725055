/*
 * Keeps a separate sign-in for one client ID: signIn() obtains a token by the device flow and
 * stores it as a secret, accessToken() hands it out and renews it when it is stale, and signOut()
 * deletes it. Slow work runs between reading and writing the secret, so tokens are saved through
 * saveIfCurrent(), which compares a generation taken beforehand. The server's discovery is fetched
 * on demand and kept for later calls.
 */
#include "engine/account/client_login.h"

#include "engine/account/shared_renewal.h"

namespace quv {

namespace {

// Works on a copy, so the login's own server settings keep their client ID and scopes.
SignInServer forClient(SignInServer server, const std::string& clientID) {
  server.clientID = clientID;
  server.scopes.reset();
  return server;
}

}  // namespace

// The parameter has been moved from by the time the server is built, so this->clientID is read;
// the member must therefore be initialized before server, and server before oidc_.
ClientLogin::ClientLogin(std::string clientID, const SignInServer& login, std::shared_ptr<SecretStore> store,
                         std::shared_ptr<const HTTPClient> http, std::shared_ptr<Clock> clock)
    : clientID(std::move(clientID)),
      server(forClient(login, this->clientID)),
      store_(std::move(store)),
      oidc_(server, std::move(http), std::move(clock), 1) {}

// Client "abc" gives "quv-mac.client.abc.signin", so clients do not overwrite each other's
// sign-in.
std::string ClientLogin::secretName(std::string_view clientID) {
  return "quv-mac.client." + std::string(clientID) + ".signin";
}

// Tests presence alone and does not parse the value; a failed read counts as no sign-in.
bool ClientLogin::hasSignIn() const {
  auto value = store_->read(secretName(clientID));
  return value && value->has_value();
}

std::expected<void, SignInFailure> ClientLogin::signIn(const Show& show, std::stop_token stop) {
  // Taken before the network steps, so that a sign-out while the user is still confirming is
  // noticed when saving.
  const std::uint64_t generation = renewals_.generation();
  auto discovery = discover(stop);
  if (!discovery) return std::unexpected(discovery.error());
  auto token = oidc_.deviceSignIn(*discovery, show, stop);
  if (!token) return std::unexpected(token.error());
  return saveIfCurrent(*token, generation);
}

std::expected<std::string, SignInFailure> ClientLogin::accessToken(std::stop_token stop) {
  return sharedRenewal(
      renewals_, [&](std::uint64_t generation) { return accessTokenOnce(generation, stop); }, stop);
}

ClientLogin::Renewal ClientLogin::accessTokenOnce(std::uint64_t generation, std::stop_token stop) {
  auto token = stored();
  if (!token) return std::unexpected(token.error());
  if (!*token) return std::unexpected(SignInError::notSignedIn());
  if (oidc_.isFresh(**token)) return (*token)->accessToken;
  auto discovery = discover(stop);
  if (!discovery) return std::unexpected(discovery.error());
  // Refused only when the token's issuer matches neither the discovered nor the configured one;
  // the refresh is then not attempted.
  if ((*token)->issuer != discovery->issuer && (*token)->issuer != server.issuer) {
    return std::unexpected(SignInError::notSignedIn());
  }
  auto renewed = oidc_.refresh(**token, *discovery, stop);
  // An error here means the attempt failed, and the stored token stays for a later try.
  if (!renewed) return std::unexpected(renewed.error());
  if (!*renewed) {
    // The server will not renew it: the sign-in is over.
    (void)store_->remove(secretName(clientID));
    return std::unexpected(SignInError::notSignedIn());
  }
  // A renewed token that could not be saved is not handed out, whether the generation moved on or
  // the write failed.
  if (!saveIfCurrent(**renewed, generation)) return std::unexpected(SignInError::notSignedIn());
  return (*renewed)->accessToken;
}

std::expected<void, SignInFailure> ClientLogin::signOut() {
  // Must come before the removal: otherwise a renewal in flight could save its token just after
  // the secret was deleted.
  renewals_.invalidate();
  auto removed = store_->remove(secretName(clientID));
  if (!removed) return std::unexpected(removed.error());
  return {};
}

std::expected<OIDCDiscovery, SignInFailure> ClientLogin::discover(std::stop_token stop) {
  {
    // The lock is not held during the fetch, so two first callers may both fetch; a failure is not
    // remembered.
    std::lock_guard guard(lock);
    if (discovery_) return *discovery_;
  }
  auto fetched = oidc_.discover(std::move(stop));
  if (!fetched) return std::unexpected(fetched.error());
  std::lock_guard guard(lock);
  discovery_ = *fetched;
  return *fetched;
}

std::expected<std::optional<SignInToken>, SignInFailure> ClientLogin::stored() const {
  auto value = store_->read(secretName(clientID));
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::optional<SignInToken>{};
  auto token = SignInToken::fromStored(**value);
  // An unreadable token or one of another client counts as absent, not as an error.
  if (!token || token->clientID != clientID) return std::optional<SignInToken>{};
  return std::optional<SignInToken>{std::move(*token)};
}

std::expected<void, SignInFailure> ClientLogin::save(const SignInToken& token) {
  auto written = store_->write(secretName(clientID), token.stored());
  if (!written) return std::unexpected(written.error());
  return {};
}

std::expected<void, SignInFailure> ClientLogin::saveIfCurrent(const SignInToken& token, std::uint64_t generation) {
  // This result stands unless the save runs. If sign-in began at generation 3 and a sign-out moved
  // it to 4, the callback is skipped and the caller gets notSignedIn.
  std::expected<void, SignInFailure> saved = std::unexpected(SignInError::notSignedIn());
  renewals_.storeIfCurrent(generation, [&] { saved = save(token); });
  return saved;
}

}  // namespace quv
