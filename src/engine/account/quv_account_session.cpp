/*
 * Hands out the account's session and endpoint keys, and drops them on sign-out. A request tries
 * the session in memory, then the stored one, and has the service create a new one when neither
 * will do. Work that ends in a write takes tokens_.generation() first and gives it to
 * storeIfCurrent, so a sign-out in between, which calls invalidate(), keeps the old result from
 * being put back. The mutex named lock guards session_, renewed_ and discovery_; it is taken
 * inside the storeIfCurrent callbacks and is not held over network or store calls.
 */
#include "engine/account/quv_account.h"
#include "engine/account/within_time.h"

namespace quv {

QuvAccount::Result<QuvSession> QuvAccount::currentSession(std::stop_token stop) {
  const std::uint64_t generation = tokens_.generation();
  std::optional<QuvSession> candidate;
  {
    std::lock_guard guard(lock);
    candidate = session_;
  }
  // The store is read only when memory holds nothing; a session in memory that is no longer fresh
  // leads straight to a new one.
  if (!candidate) candidate = loadSession();
  if (candidate && candidate->isFresh(clock_->now())) {
    auto matches = sessionMatches(*candidate, stop);
    if (!matches) return std::unexpected(matches.error());
    // When holdIfCurrent refuses, the candidate is dropped and the call goes on to ask for a
    // token.
    if (*matches && holdIfCurrent(*candidate, generation)) return std::move(*candidate);
  }
  auto token = usableToken(false, stop);
  if (!token) return std::unexpected(token.error());
  return newSession(*token, generation, stop);
}

QuvAccount::Result<bool> QuvAccount::sessionMatches(const QuvSession& session, std::stop_token stop) {
  const bool sameService = session.apiURL == server.apiURL && session.clientID == server.clientID;
  // Equal issuers settle the match without discovery. Otherwise the configured issuer may differ
  // from the one the service announces, so the session is compared with the discovered one below.
  if (sameService && session.issuer == server.issuer) return true;
  auto discovery = discover(std::move(stop));
  if (!discovery) return std::unexpected(discovery.error());
  return sameService && session.issuer == discovery->issuer;
}

QuvAccount::Result<QuvSession> QuvAccount::newSession(const SignInToken& token, std::optional<std::uint64_t> generation,
                                                      std::stop_token stop) {
  // Without a caller's generation the present one is taken, still before the request, so a
  // sign-out during the request is noticed.
  const std::uint64_t expected = generation.value_or(tokens_.generation());
  auto created = sessions_.create(token, stop);
  if (!created) {
    // Tested before the error itself, so a request that failed because of the stop is reported as
    // cancelled and not as an unreachable service.
    if (stop.stop_requested()) return std::unexpected(Cancellation{});
    if (created.error().kind == QuvSessionError::Kind::notSignedIn) return std::unexpected(SignInError::notSignedIn());
    return std::unexpected(created.error());
  }
  // This error stands if storeIfCurrent does not run the callback: the sign-in the session was
  // made for is no longer the current one.
  Result<void> stored = std::unexpected(SignInError::notSignedIn());
  tokens_.storeIfCurrent(expected, [&] {
    // The store is written first. If that fails, session_ keeps its earlier value and the caller
    // gets the store's error instead of the new session.
    auto written = store_->write(sessionSecret(), created->json().jsonString());
    if (!written) {
      stored = std::unexpected(written.error());
      return;
    }
    stored = {};
    std::lock_guard guard(lock);
    session_ = *created;
  });
  if (!stored) return std::unexpected(stored.error());
  return std::move(*created);
}

std::optional<QuvSession> QuvAccount::loadSession() const {
  auto value = store_->read(sessionSecret());
  // A failed read, an absent value and unreadable JSON all count as having no session, since a new
  // one can be created from the token.
  if (!value || !*value) return std::nullopt;
  auto parsed = JSONValue::parse(**value);
  if (!parsed) return std::nullopt;
  auto session = QuvSession::fromJSON(*parsed);
  if (!session) return std::nullopt;
  return std::move(*session);
}

QuvAccount::Result<std::string> QuvAccount::offered(const QuvSession& session, std::string_view baseURL) {
  if (auto found = session.key(baseURL)) return std::move(*found);
  return std::unexpected(QuvSessionError::invalid("the session no longer offers this server"));
}

QuvAccount::Result<std::string> QuvAccount::key(std::string_view baseURL, std::stop_token stop) {
  auto session = currentSession(std::move(stop));
  if (!session) return std::unexpected(session.error());
  return offered(*session, baseURL);
}

QuvAccount::Result<std::string> QuvAccount::replaceKey(std::string_view baseURL, std::string_view stale,
                                                       std::stop_token stop) {
  const std::uint64_t generation = tokens_.generation();
  const WallTime now = clock_->now();
  // Gives a key only if the session is fresh and its key differs from the refused one. If two
  // requests fail with key A and the first has already brought in key B, the second gets B here
  // without another call to the service.
  auto freshOther = [&](const std::optional<QuvSession>& session) -> std::optional<std::string> {
    if (!session || !session->isFresh(now)) return std::nullopt;
    auto found = session->key(baseURL);
    if (!found || *found == stale) return std::nullopt;
    return found;
  };
  {
    std::lock_guard guard(lock);
    if (auto found = freshOther(session_)) return std::move(*found);
  }
  const std::optional<QuvSession> stored = loadSession();
  if (auto found = freshOther(stored)) {
    auto matches = sessionMatches(*stored, stop);
    if (!matches) return std::unexpected(matches.error());
    if (*matches && holdIfCurrent(*stored, generation)) return std::move(*found);
  }
  auto token = usableToken(false, stop);
  if (!token) return std::unexpected(token.error());
  auto session = newSession(*token, generation, stop);
  if (!session) return std::unexpected(session.error());
  return offered(*session, baseURL);
}

QuvAccount::Result<bool> QuvAccount::renewSession(std::stop_token stop) {
  {
    std::lock_guard guard(lock);
    // A cheap early exit that spares the token read; the deciding test is the second one below.
    if (renewed_) return false;
  }
  const std::uint64_t generation = tokens_.generation();
  auto stored = storedToken();
  if (!stored) return std::unexpected(stored.error());
  // No sign-in leaves renewed_ unset, so a call after a later sign-in can still renew.
  if (!*stored) return false;
  {
    std::lock_guard guard(lock);
    // Tested again because the lock was released during the token read: of two callers that got
    // this far, one sets the flag and the other leaves. The flag stays set if a later step fails,
    // until signOutHere clears it.
    if (renewed_) return false;
    renewed_ = true;
  }
  auto token = usableToken(false, stop);
  if (!token) return std::unexpected(token.error());
  auto session = newSession(*token, generation, stop);
  if (!session) return std::unexpected(session.error());
  return true;
}

bool QuvAccount::holdIfCurrent(const QuvSession& session, std::uint64_t generation) {
  return tokens_.storeIfCurrent(generation, [&] {
    std::lock_guard guard(lock);
    session_ = session;
  });
}

std::vector<SecretError> QuvAccount::signOutHere() {
  // Comes before the clearing, so that a session still being created under the old generation
  // cannot be stored after the deletes.
  tokens_.invalidate();
  {
    std::lock_guard guard(lock);
    renewed_ = false;
    session_.reset();
  }
  // Both are deleted whatever the first gives: the session holds every endpoint's key.
  std::vector<SecretError> failures;
  for (const std::string& name : {tokenSecret(), sessionSecret()}) {
    if (auto removed = store_->remove(name); !removed) failures.push_back(removed.error());
  }
  return failures;
}

QuvAccount::Result<void> QuvAccount::signOut() {
  auto failures = signOutHere();
  if (!failures.empty()) return std::unexpected(failures.front());
  return {};
}

std::vector<std::string> QuvAccount::signOutEverywhere(double timeout, std::stop_token stop) {
  auto stored = storedToken();
  // The token is read before signOutHere deletes it, because ending the server session needs it. A
  // failed read is treated like no sign-in.
  const std::optional<SignInToken> token = stored ? std::move(*stored) : std::nullopt;
  // One code for each failed delete: two failures give "local_delete_failed" twice.
  std::vector<std::string> codes(signOutHere().size(), "local_delete_failed");
  if (!token) {
    codes.push_back("no_sign_in");
    return codes;
  }
  std::optional<OIDCDiscovery> discovery;
  {
    std::lock_guard guard(lock);
    discovery = discovery_;
  }
  if (!discovery) {
    auto fetched = withinTime(
        timeout, [&](std::stop_token limited) { return oidc_.discover(limited); }, stop, *clock_);
    // Two layers are checked: whether withinTime gave a result at all, and whether that result is
    // a discovery.
    if (fetched && *fetched) discovery = std::move(**fetched);
  }
  if (!discovery) {
    codes.push_back("discovery_failed");
    return codes;
  }
  {
    std::lock_guard guard(lock);
    // Another thread may have filled discovery_ while the lock was free; its value is kept.
    if (!discovery_) discovery_ = discovery;
  }
  for (std::string& code : oidc_.endServerSession(*token, *discovery, timeout, stop)) codes.push_back(std::move(code));
  return codes;
}

}  // namespace quv
