// QuvAccount: the user's account at the product's service for one sign-in server. It signs the user in
// with the device flow, keeps the sign-in token and the account session as two secrets, hands out a
// usable access token (one renewal at a time) and the API keys of the session's model endpoints, and
// signs out here or everywhere. A sign-out drops whatever a renewal, a session request or a sign-in still
// running would have stored.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/account/account_failure.h"
#include "engine/account/key_source.h"
#include "engine/account/oidc_client.h"
#include "engine/account/quv_session_client.h"
#include "engine/account/secret_store.h"
#include "engine/base/async.h"

namespace quv {

class QuvAccount final : public KeySource {
 public:
  using Show = OIDCClient::Show;
  template <class T>
  using Result = std::expected<T, AccountFailure>;

  QuvAccount(SignInServer server, std::shared_ptr<SecretStore> store, std::string version,
             std::shared_ptr<const HTTPClient> http, std::string device,
             std::shared_ptr<Clock> clock = Clock::systemShared());

  const SignInServer server;

  // "quv-mac.<server id>.signin" and "quv-mac.<server id>.session".
  std::string tokenSecret() const;
  std::string sessionSecret() const;

  // Sign-in and tokens.
  // Whether either secret is stored (not decoded); a failing read counts as nothing stored.
  bool hasSignIn() const;
  // Discovery, device authorization, `show`, polling, the token stored, then a new session. A sign-out
  // while this runs drops the token and ends with notSignedIn, nothing written.
  Result<QuvSession> signIn(const Show& show, std::stop_token stop = {});
  // The stored token; nothing when none is stored, it does not decode or it is another client id's.
  Result<std::optional<SignInToken>> storedToken() const;
  Result<void> save(const SignInToken& token);
  // The stored token while it is fresh (and of this issuer), else a refreshed one. Callers that arrive
  // while a renewal runs share it, whatever their `force`; a forced caller whose shared renewal stored no
  // refreshed token (a plain read that found the token fresh) then refreshes on its own.
  Result<SignInToken> usableToken(bool force, std::stop_token stop = {});
  Result<void> renewAccessToken(std::stop_token stop = {});
  Result<std::string> accessToken(std::stop_token stop = {});
  // The discovery document, fetched once and kept; a failure is not kept.
  Result<OIDCDiscovery> discover(std::stop_token stop = {});

  // The session, its keys and sign-out.
  // The held (else the stored) session while it is fresh and of this server, else a new one.
  Result<QuvSession> currentSession(std::stop_token stop = {});
  Result<bool> sessionMatches(const QuvSession& session, std::stop_token stop = {});
  // Asks the service for a session and stores and holds it, unless a sign-out came after `generation`
  // (by default the current one): then notSignedIn, nothing stored.
  Result<QuvSession> newSession(const SignInToken& token, std::optional<std::uint64_t> generation,
                                std::stop_token stop = {});
  // The stored session; nothing when none is stored, the read fails or it does not decode.
  std::optional<QuvSession> loadSession() const;
  Result<std::string> key(std::string_view baseURL, std::stop_token stop = {}) override;
  Result<std::string> replaceKey(std::string_view baseURL, std::string_view stale, std::stop_token stop = {}) override;
  // A new session, at most once between two sign-outs; false when already renewed or not signed in.
  Result<bool> renewSession(std::stop_token stop = {}) override;
  // Signs out on this machine: both secrets are deleted (both are tried), nothing is sent.
  Result<void> signOut();
  // Signs out here, then revokes the refresh token and ends the server session, each call within
  // `timeout` seconds. The codes of what failed and of the server calls; never fails.
  std::vector<std::string> signOutEverywhere(double timeout, std::stop_token stop = {});

  // The sign-out counter.
  std::uint64_t generation() const { return tokens_.generation(); }

 private:
  using TokenRenewal = Result<SignInToken>;
  TokenRenewal usableTokenOnce(bool force, std::uint64_t generation, std::stop_token stop);
  // The sign-out steps done here: a new generation, nothing held, both secrets deleted. The failures of
  // the deletions, in order.
  std::vector<SecretError> signOutHere();
  // Holds `session` unless a sign-out came after `generation`.
  bool holdIfCurrent(const QuvSession& session, std::uint64_t generation);
  // The key the session offers; invalid("the session no longer offers this server") when none.
  static Result<std::string> offered(const QuvSession& session, std::string_view baseURL);

  const std::shared_ptr<SecretStore> store_;
  const std::shared_ptr<Clock> clock_;
  const OIDCClient oidc_;
  const QuvSessionClient sessions_;
  mutable std::mutex lock;
  std::optional<OIDCDiscovery> discovery_;
  std::optional<QuvSession> session_;
  bool renewed_ = false;
  // The token renewal in flight; its generation is the sign-out counter.
  SingleFlight<TokenRenewal> tokens_;
  // Refreshed tokens stored so far.
  std::atomic<std::uint64_t> refreshes_{0};
};

}  // namespace quv
