/*
 * Keeps one account's sign-in token in the secret store and coordinates its renewal between
 * concurrent callers. Requests for a token meet in one shared renewal, which goes to the network
 * only when the stored token will not do. Sign-in and renewal both store their token against a
 * generation taken beforehand, so a sign-out in between makes the result be dropped. The discovery
 * document they need is cached under the mutex.
 */
#include "engine/account/quv_account.h"

#include "engine/account/shared_renewal.h"

namespace quv {

// Members are built in the order the class declares them: oidc_ is given http before sessions_
// takes it by move, and this->server is read because the parameter has already been moved from.
QuvAccount::QuvAccount(SignInServer server, std::shared_ptr<SecretStore> store, std::string version,
                       std::shared_ptr<const HTTPClient> http, std::string device, std::shared_ptr<Clock> clock)
    : server(std::move(server)),
      store_(std::move(store)),
      clock_(std::move(clock)),
      oidc_(this->server, http, clock_, 1),
      sessions_(this->server, std::move(http), std::move(version), std::move(device), clock_) {}

std::string QuvAccount::tokenSecret() const { return "quv-mac." + server.id + ".signin"; }
std::string QuvAccount::sessionSecret() const { return "quv-mac." + server.id + ".session"; }

bool QuvAccount::hasSignIn() const {
  for (const std::string& name : {tokenSecret(), sessionSecret()}) {
    auto value = store_->read(name);
    if (value && value->has_value()) return true;
  }
  return false;
}

QuvAccount::Result<QuvSession> QuvAccount::signIn(const Show& show, std::stop_token stop) {
  // Taken before any network call, so that a sign-out during the device flow is noticed when the
  // token is stored.
  const std::uint64_t generation = tokens_.generation();
  auto discovery = discover(stop);
  if (!discovery) return std::unexpected(discovery.error());
  auto token = oidc_.deviceSignIn(*discovery, show, stop);
  if (!token) return std::unexpected(token.error());
  // Stays an error unless the callback below runs, which is how a skipped store ends as
  // notSignedIn.
  Result<void> saved = std::unexpected(SignInError::notSignedIn());
  tokens_.storeIfCurrent(generation, [&] { saved = save(*token); });
  if (!saved) return std::unexpected(saved.error());
  return newSession(*token, generation, stop);
}

QuvAccount::Result<std::optional<SignInToken>> QuvAccount::storedToken() const {
  auto value = store_->read(tokenSecret());
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::optional<SignInToken>{};
  auto token = SignInToken::fromStored(**value);
  if (!token || token->clientID != server.clientID) return std::optional<SignInToken>{};
  return std::optional<SignInToken>{std::move(*token)};
}

QuvAccount::Result<void> QuvAccount::save(const SignInToken& token) {
  auto written = store_->write(tokenSecret(), token.stored());
  if (!written) return std::unexpected(written.error());
  return {};
}

QuvAccount::Result<SignInToken> QuvAccount::usableToken(bool force, std::stop_token stop) {
  // At most three rounds, so a forced caller that keeps joining plain reads cannot loop for ever.
  for (int attempt = 0;; ++attempt) {
    // Read before joining: a refresh stored while this caller waits changes the count, and its
    // token is accepted.
    const std::uint64_t refreshesBefore = refreshes_.load();
    auto token = sharedRenewal(
        tokens_, [&](std::uint64_t generation) { return usableTokenOnce(force, generation, stop); }, stop);
    // A forced call that joined a plain read which found the stored token fresh was handed that very token,
    // most likely the one just refused: unless some refresh was stored meanwhile, it renews on its own.
    if (!force || !token || refreshes_.load() != refreshesBefore || attempt >= 2) return token;
  }
}

QuvAccount::TokenRenewal QuvAccount::usableTokenOnce(bool force, std::uint64_t generation, std::stop_token stop) {
  auto stored = storedToken();
  if (!stored) return std::unexpected(stored.error());
  const std::optional<SignInToken>& token = *stored;
  // The path without network use. If the token's issuer differs from the configured text,
  // discovery's issuer decides below, and a fresh token may still be returned there.
  if (!force && token && token->issuer == server.issuer && oidc_.isFresh(*token)) return *token;
  auto discovery = discover(stop);
  if (!discovery) return std::unexpected(discovery.error());
  // Checked before the refresh, so a token from a different issuer is not used with this one.
  if (!token || token->issuer != discovery->issuer) return std::unexpected(SignInError::notSignedIn());
  if (!force && oidc_.isFresh(*token)) return *token;
  auto refreshed = oidc_.refresh(*token, *discovery, stop);
  if (!refreshed) return std::unexpected(refreshed.error());
  if (!*refreshed) return std::unexpected(SignInError::notSignedIn());
  // Stored only when no sign-out came while the refresh was out; a token that cannot be stored is no
  // sign-in either.
  bool saved = false;
  tokens_.storeIfCurrent(generation, [&] { saved = save(**refreshed).has_value(); });
  if (!saved) return std::unexpected(SignInError::notSignedIn());
  // Raised before the token is handed out, so forced callers sharing this renewal see the change
  // and do not refresh again.
  refreshes_.fetch_add(1);
  return std::move(**refreshed);
}

QuvAccount::Result<void> QuvAccount::renewAccessToken(std::stop_token stop) {
  auto stored = storedToken();
  if (!stored) return std::unexpected(stored.error());
  if (!*stored) return std::unexpected(SignInError::notSignedIn());
  auto token = usableToken(true, std::move(stop));
  if (!token) return std::unexpected(token.error());
  return {};
}

QuvAccount::Result<std::string> QuvAccount::accessToken(std::stop_token stop) {
  auto token = usableToken(false, std::move(stop));
  if (!token) return std::unexpected(token.error());
  return std::move(token->accessToken);
}

QuvAccount::Result<OIDCDiscovery> QuvAccount::discover(std::stop_token stop) {
  {
    std::lock_guard guard(lock);
    if (discovery_) return *discovery_;
  }
  auto fetched = oidc_.discover(std::move(stop));
  if (!fetched) return std::unexpected(fetched.error());
  std::lock_guard guard(lock);
  // The mutex is free during the fetch, so two callers may both fetch; the first to get here sets
  // the document and the second returns that same one.
  if (!discovery_) discovery_ = *fetched;
  return *discovery_;
}

}  // namespace quv
