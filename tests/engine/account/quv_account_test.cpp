// The account against the loopback sign-in server and account service over TLS, with an in-memory
// secret store: sign-in, the usable token one renewal at a time, sessions and their keys, and the two
// sign-outs, with sign-outs arriving while a renewal, a session request or a sign-in is out.
#include "engine/account/quv_account.h"

#include <gtest/gtest.h>

#include <thread>

#include "fake_secret_store.h"
#include "oidc_fixture.h"
#include "support/fake_account_service.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::FakeSecretStore;
using test::held;
using test::oidc_wire::discoveryRoute;
using test::oidc_wire::tokenRoute;
namespace wire = test::oidc_wire;

const std::string kTokenSecret = "quv-mac.personal.signin";
const std::string kSessionSecret = "quv-mac.personal.session";
const std::string notSignedIn = "not signed in \u2014 sign in again";

template <class T>
std::string errorText(const std::expected<T, AccountFailure>& result) {
  return result ? std::string("no error") : result.error().describe();
}

class QuvAccountTest : public test::OIDCTest {
 protected:
  explicit QuvAccountTest(ManualClock::Sleeps sleeps = ManualClock::Sleeps::pass) : OIDCTest(sleeps) {
    service.setEndpoints({{"openai", std::nullopt, "https://models.example.test/v1", {}, "ok"},
                          {"anthropic", std::nullopt, "https://models.example.test/anthropic/", {"claude-x"}, "ak"}});
    service.setExpiry(clock->now() + 4h);
  }

  SignInServer accountServer() const {
    return SignInServer{"personal", "Personal", oidc.issuer(), "quv-desktop", service.apiURL(), std::nullopt};
  }
  QuvAccount& account() { return account_; }
  // A stored token that expires `left` from now.
  void storeToken(std::chrono::seconds left, std::string client = "quv-desktop", std::string issuer = "") {
    store->put(kTokenSecret, SignInToken{issuer.empty() ? oidc.issuer() : issuer, client, "at-0", "rt-0",
                                         clock->now() + left, "idt-0"}
                                 .stored());
  }
  std::optional<SignInToken> keptToken() const {
    auto value = store->peek(kTokenSecret);
    if (!value) return std::nullopt;
    auto token = SignInToken::fromStored(*value);
    return token ? std::optional(*token) : std::nullopt;
  }
  std::optional<QuvSession> keptSession() const {
    auto value = store->peek(kSessionSecret);
    if (!value) return std::nullopt;
    auto parsed = JSONValue::parse(*value);
    if (!parsed) return std::nullopt;
    auto session = QuvSession::fromJSON(*parsed);
    return session ? std::optional(*session) : std::nullopt;
  }
  // A session of this server and service, stored, with keys of the given suffix.
  QuvSession storeSession(const std::string& suffix, std::chrono::seconds left = 4h) {
    QuvSession session{.apiURL = service.apiURL(),
                       .issuer = oidc.issuer(),
                       .clientID = "quv-desktop",
                       .endpoints = {{"openai", std::nullopt, "https://models.example.test/v1", "ok-" + suffix, {}}},
                       .issuedAt = clock->now(),
                       .expiresAt = clock->now() + left};
    store->put(kSessionSecret, session.json().jsonString());
    return session;
  }
  std::size_t tokenRequests() const { return oidc.requests(tokenRoute).size(); }

  test::FakeAccountService service{ca().serverIdentity()};
  std::shared_ptr<FakeSecretStore> store = std::make_shared<FakeSecretStore>();
  QuvAccount account_{accountServer(), store, "1.4.2", http, "box (quv-mac)", clock};
};

TEST_F(QuvAccountTest, SignInStoresTheTokenThenTheSession) {
  oidc.answer(tokenRoute, wire::token("at-1", "rt-1", "idt-1", 3600));
  EXPECT_FALSE(account().hasSignIn());
  int shown = 0;
  auto session = account().signIn([&](const DeviceAuthorization& a) {
    ++shown;
    EXPECT_EQ(a.userCode, "WDJB-MJHT");
    EXPECT_EQ(tokenRequests(), 0u);  // shown before the first poll
  });
  ASSERT_TRUE(session) << errorText(session);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(account().tokenSecret(), kTokenSecret);
  EXPECT_EQ(account().sessionSecret(), kSessionSecret);
  ASSERT_TRUE(keptToken());
  EXPECT_EQ(keptToken()->accessToken, "at-1");
  EXPECT_EQ(keptSession(), *session);
  EXPECT_EQ(session->endpoints[0].apiKey, "ok-1");
  EXPECT_EQ(service.requests().at(0).header("Authorization"), "Bearer at-1");
  EXPECT_EQ(service.requests().at(0).body, R"j({"client":"quv-mac","device":"box (quv-mac)","version":"1.4.2"})j");
  // The session is held: its keys need no further request.
  EXPECT_EQ(account().key("https://models.example.test/anthropic/"), "ak-1");
  EXPECT_EQ(errorText(account().key("https://models.example.test/other")),
            "quv-api answered an unusable session: the session no longer offers this server");
  EXPECT_EQ(service.requestCount(), 1u);
  EXPECT_TRUE(account().hasSignIn());
}

TEST_F(QuvAccountTest, WhatTheStoredTokenAllows) {
  // Fresh for 31 more seconds: no request at all.
  storeToken(31s);
  EXPECT_EQ(account().accessToken(), "at-0");
  EXPECT_EQ(oidc.server().requestCount(), 0u);
  // Thirty seconds left: refreshed.
  storeToken(30s);
  oidc.answer(tokenRoute, wire::token("at-1", "rt-1", std::nullopt));
  EXPECT_EQ(account().accessToken(), "at-1");
  EXPECT_EQ(keptToken()->refreshToken, "rt-1");
  // Forced: refreshed although fresh.
  oidc.answer(tokenRoute, wire::token("at-2", "rt-2", std::nullopt));
  auto forced = account().usableToken(true);
  ASSERT_TRUE(forced) << errorText(forced);
  EXPECT_EQ(forced->accessToken, "at-2");
  EXPECT_EQ(tokenRequests(), 2u);
  EXPECT_EQ(oidc.requests(discoveryRoute).size(), 1u);
}

TEST_F(QuvAccountTest, ATokenUnderTheDiscoveredIssuerTextIsUsedOnceDiscoveryIsKnown) {
  oidc.standing(discoveryRoute, wire::json(200, wire::discoveryDocument(oidc.issuer() + "/", oidc.issuer())));
  storeToken(3600s, "quv-desktop", oidc.issuer() + "/");
  EXPECT_EQ(account().accessToken(), "at-0");
  EXPECT_EQ(oidc.requests(discoveryRoute).size(), 1u);
  EXPECT_EQ(tokenRequests(), 0u);
  // A token of another issuer is no sign-in.
  storeToken(3600s, "quv-desktop", "https://other.example.test");
  EXPECT_EQ(errorText(account().accessToken()), notSignedIn);
  EXPECT_EQ(tokenRequests(), 0u);
}

TEST_F(QuvAccountTest, NotSignedInWithoutAUsableToken) {
  // Another client's token reads as none: nothing is asked.
  storeToken(3600s, "someone-else");
  EXPECT_EQ(errorText(account().renewAccessToken()), notSignedIn);
  EXPECT_EQ(oidc.server().requestCount(), 0u);
  // Only a session stored: signed in as far as the app can tell, but no token after discovery.
  store->remove(kTokenSecret);
  storeSession("s");
  EXPECT_TRUE(account().hasSignIn());
  EXPECT_EQ(errorText(account().usableToken(false)), notSignedIn);
  EXPECT_EQ(oidc.requests(discoveryRoute).size(), 1u);
  // A refresh the server refuses: the stored token stays.
  storeToken(-60s);
  oidc.answer(tokenRoute, wire::tokenError("invalid_grant"));
  EXPECT_EQ(errorText(account().accessToken()), notSignedIn);
  EXPECT_EQ(keptToken()->accessToken, "at-0");
  // A refreshed token that cannot be stored is no sign-in.
  store->fail(FakeSecretStore::writeOp, kTokenSecret);
  oidc.answer(tokenRoute, wire::token("at-1", "rt-1", std::nullopt));
  EXPECT_EQ(errorText(account().accessToken()), notSignedIn);
}

TEST_F(QuvAccountTest, ConcurrentCallersShareOneRefresh) {
  storeToken(-60s);
  oidc.answer(tokenRoute, held(wire::token("at-1", "rt-1", std::nullopt), "refresh"));
  std::vector<std::optional<std::string>> got(3);
  std::vector<std::thread> callers;
  for (auto& slot : got) {
    callers.emplace_back([this, &slot] {
      auto token = account().usableToken(false);
      if (token) slot = token->accessToken;
    });
  }
  ASSERT_TRUE(oidc.server().waitForRequests(2));  // discovery and the refresh
  std::this_thread::sleep_for(200ms);             // the other two join the renewal in flight
  oidc.server().release("refresh");
  for (auto& caller : callers) caller.join();
  for (const auto& token : got) EXPECT_EQ(token, "at-1");
  EXPECT_EQ(tokenRequests(), 1u);
  EXPECT_EQ(store->calls(FakeSecretStore::writeOp, kTokenSecret), 1);
  // Once it has ended, a later call is a new renewal.
  oidc.answer(tokenRoute, wire::token("at-2", "rt-2", std::nullopt));
  EXPECT_EQ(account().usableToken(true).value_or(SignInToken{}).accessToken, "at-2");
  EXPECT_EQ(tokenRequests(), 2u);
}

TEST_F(QuvAccountTest, ARenewalThatJoinsAPlainReadStillRefreshes) {
  // The plain read finds the token fresh under the discovered issuer text, which it waits for.
  oidc.answer(discoveryRoute,
              held(wire::json(200, wire::discoveryDocument(oidc.issuer() + "/", oidc.issuer())), "discovery"));
  storeToken(3600s, "quv-desktop", oidc.issuer() + "/");
  oidc.answer(tokenRoute, wire::token("at-1", "rt-1", std::nullopt));
  std::optional<std::expected<std::string, AccountFailure>> read;
  std::thread reader([&] { read = account().accessToken(); });
  ASSERT_TRUE(oidc.server().waitForRequests(1));
  std::optional<std::expected<void, AccountFailure>> renewed;
  std::thread renewer([&] { renewed = account().renewAccessToken(); });
  std::this_thread::sleep_for(200ms);  // the renewal joins the read in flight
  oidc.server().release("discovery");
  reader.join();
  renewer.join();
  EXPECT_EQ(read->value_or(""), "at-0");
  ASSERT_TRUE(*renewed) << errorText(*renewed);
  // The token the read handed out is not taken for a renewed one.
  EXPECT_EQ(tokenRequests(), 1u);
  EXPECT_EQ(account().accessToken().value_or(""), "at-1");
}

TEST_F(QuvAccountTest, ASignOutDropsTheRefreshInFlight) {
  storeToken(-60s);
  oidc.answer(tokenRoute, held(wire::token("at-1", "rt-1", std::nullopt), "refresh"));
  std::optional<std::expected<std::string, AccountFailure>> got;
  std::thread caller([&] { got = account().accessToken(); });
  ASSERT_TRUE(oidc.server().waitForRequests(2));
  ASSERT_TRUE(account().signOut());
  oidc.server().release("refresh");
  caller.join();
  EXPECT_EQ(errorText(*got), notSignedIn);
  EXPECT_EQ(store->calls(FakeSecretStore::writeOp, kTokenSecret), 0);
  EXPECT_FALSE(account().hasSignIn());
}

TEST_F(QuvAccountTest, ASignOutDropsTheSessionInFlight) {
  storeToken(3600s);
  const std::string hold = service.holdNext();
  std::optional<std::expected<QuvSession, AccountFailure>> got;
  std::thread caller([&] { got = account().currentSession(); });
  ASSERT_TRUE(service.waitForRequests(1));
  ASSERT_TRUE(account().signOut());
  service.release(hold);
  caller.join();
  EXPECT_EQ(errorText(*got), notSignedIn);
  EXPECT_EQ(store->calls(FakeSecretStore::writeOp, kSessionSecret), 0);
  EXPECT_FALSE(account().hasSignIn());
  // Nothing is held either: the next call asks again (and is not signed in).
  EXPECT_EQ(errorText(account().key("https://models.example.test/v1")), notSignedIn);
}

TEST_F(QuvAccountTest, ASignOutOrACancelDuringSignInStoresNothing) {
  oidc.answer(tokenRoute, wire::token("at-1", "rt-1", std::nullopt));
  auto signedIn = account().signIn([&](const DeviceAuthorization&) { ASSERT_TRUE(account().signOut()); });
  EXPECT_EQ(errorText(signedIn), notSignedIn);
  EXPECT_EQ(store->calls(FakeSecretStore::writeOp, kTokenSecret), 0);
  EXPECT_EQ(service.requestCount(), 0u);

  std::stop_source cancel;
  auto cancelled = account().signIn([&](const DeviceAuthorization&) { cancel.request_stop(); }, cancel.get_token());
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(cancelled.error().isCancellation()) << errorText(cancelled);
  EXPECT_FALSE(account().hasSignIn());
  EXPECT_EQ(service.requestCount(), 0u);

  // A sign-in begun after the sign-out stores as usual.
  oidc.answer(tokenRoute, wire::token("at-2", "rt-2", std::nullopt));
  ASSERT_TRUE(account().signIn([](const DeviceAuthorization&) {}));
  EXPECT_EQ(keptToken()->accessToken, "at-2");
  EXPECT_TRUE(keptSession());
}

TEST_F(QuvAccountTest, AFreshStoredSessionOfThisServerNeedsNoRequest) {
  const QuvSession stored = storeSession("s");
  auto session = account().currentSession();
  ASSERT_TRUE(session) << errorText(session);
  EXPECT_EQ(*session, stored);
  EXPECT_EQ(oidc.server().requestCount(), 0u);
  EXPECT_EQ(service.requestCount(), 0u);

  // Not fresh: a new one, for the usable token.
  clock->advance(4h);
  storeToken(3600s);
  service.setExpiry(clock->now() + 4h);
  auto renewed = account().currentSession();
  ASSERT_TRUE(renewed) << errorText(renewed);
  EXPECT_EQ(renewed->endpoints[0].apiKey, "ok-1");
  EXPECT_EQ(keptSession(), *renewed);
}

TEST_F(QuvAccountTest, ASessionOfAnotherServiceIsReplaced) {
  QuvSession other = storeSession("s");
  other.apiURL = "https://elsewhere.example.test";
  store->put(kSessionSecret, other.json().jsonString());
  storeToken(3600s);
  auto session = account().currentSession();
  ASSERT_TRUE(session) << errorText(session);
  EXPECT_EQ(session->apiURL, service.apiURL());
  EXPECT_EQ(oidc.requests(discoveryRoute).size(), 1u);  // the match was asked of discovery
  EXPECT_EQ(service.requestCount(), 1u);
}

TEST_F(QuvAccountTest, ReplacingARejectedKey) {
  const std::string base = "https://models.example.test/v1";
  storeToken(3600s);
  ASSERT_TRUE(account().currentSession());  // holds session 1: key ok-1
  // The held session has another key than the rejected one: no request.
  EXPECT_EQ(account().replaceKey(base, "ok-0"), "ok-1");
  EXPECT_EQ(service.requestCount(), 1u);
  // The held key is the rejected one, the stored session has another: adopted.
  storeSession("s");
  EXPECT_EQ(account().replaceKey(base, "ok-1"), "ok-s");
  EXPECT_EQ(account().key(base), "ok-s");
  EXPECT_EQ(service.requestCount(), 1u);
  // Neither has another: a new session, whose key is given even when the service did not change it.
  EXPECT_EQ(account().replaceKey(base, "ok-s"), "ok-2");
  EXPECT_EQ(service.requestCount(), 2u);
  service.setEndpoints({{"openai", std::nullopt, base, {}, "ok"}});
  service.answer(test::account_wire::session(R"({"api_key_expires_at":"2030-01-01T00:00:00Z","endpoints":[)"
                                             R"({"provider":"openai","base_url":"https://models.example.test/v1",)"
                                             R"("api_key":"ok-2"}]})"));
  EXPECT_EQ(account().replaceKey(base, "ok-2"), "ok-2");
  // An endpoint the new session does not list.
  EXPECT_EQ(errorText(account().replaceKey("https://gone.example.test", "x")),
            "quv-api answered an unusable session: the session no longer offers this server");
}

TEST_F(QuvAccountTest, TheSessionIsRenewedOnceBetweenSignOuts) {
  EXPECT_EQ(account().renewSession(), false);  // nothing stored: not even a try
  storeToken(3600s);
  EXPECT_EQ(account().renewSession(), true);
  EXPECT_EQ(service.requestCount(), 1u);
  EXPECT_EQ(account().renewSession(), false);
  EXPECT_EQ(service.requestCount(), 1u);
  ASSERT_TRUE(account().signOut());
  storeToken(3600s);
  EXPECT_EQ(account().renewSession(), true);
  EXPECT_EQ(service.requestCount(), 2u);
}

TEST_F(QuvAccountTest, SessionRefusalsReachTheCaller) {
  storeToken(3600s);
  service.answer(test::account_wire::refusal(401));
  EXPECT_EQ(errorText(account().currentSession()), notSignedIn);
  service.answer(test::account_wire::refusal(403, "cli_disabled"));
  EXPECT_EQ(errorText(account().currentSession()),
            "quv access is turned off for this account (cli_disabled) \u2014 ask your administrator");
  // A session that cannot be stored is not held.
  store->fail(FakeSecretStore::writeOp, kSessionSecret);
  EXPECT_FALSE(account().currentSession());
  store->fail(FakeSecretStore::writeOp, kSessionSecret, false);
  EXPECT_TRUE(account().currentSession());
  EXPECT_EQ(service.requestCount(), 4u);
}

TEST_F(QuvAccountTest, SignOutDeletesBothSecretsWhateverTheFirstGives) {
  storeToken(3600s);
  storeSession("s");
  store->fail(FakeSecretStore::removeOp, kTokenSecret);
  auto out = account().signOut();
  ASSERT_FALSE(out);
  EXPECT_TRUE(out.error().secret());
  EXPECT_FALSE(store->peek(kSessionSecret));
  EXPECT_EQ(oidc.server().requestCount(), 0u);
}

// Sign-out everywhere waits on a clock nobody moves, so its time limits run out only when the test says.
class QuvAccountSignOutTest : public QuvAccountTest {
 protected:
  QuvAccountSignOutTest() : QuvAccountTest(ManualClock::Sleeps::wait) {}
};

TEST_F(QuvAccountSignOutTest, CodesOfSignOutEverywhere) {
  EXPECT_EQ(account().signOutEverywhere(5), std::vector<std::string>{"no_sign_in"});

  store->fail(FakeSecretStore::removeOp, kTokenSecret);
  store->fail(FakeSecretStore::removeOp, kSessionSecret);
  EXPECT_EQ(account().signOutEverywhere(5),
            (std::vector<std::string>{"local_delete_failed", "local_delete_failed", "no_sign_in"}));
  store->fail(FakeSecretStore::removeOp, kTokenSecret, false);
  store->fail(FakeSecretStore::removeOp, kSessionSecret, false);

  oidc.answer(discoveryRoute, wire::json(503, "{}"));
  storeToken(3600s);
  EXPECT_EQ(account().signOutEverywhere(5), std::vector<std::string>{"discovery_failed"});
  EXPECT_FALSE(keptToken());

  // Discovery fetched within the limit and kept; revocation and the end of the session.
  storeToken(3600s);
  EXPECT_EQ(account().signOutEverywhere(5), (std::vector<std::string>{"revoke_ok", "end_session_ok"}));
  EXPECT_EQ(oidc.requests(test::oidc_wire::revocationRoute).at(0).body,
            "client_id=quv-desktop&token=rt-0&token_type_hint=refresh_token");
  storeToken(3600s);
  EXPECT_EQ(account().signOutEverywhere(5), (std::vector<std::string>{"revoke_ok", "end_session_ok"}));
  EXPECT_EQ(oidc.requests(discoveryRoute).size(), 2u);
}

TEST_F(QuvAccountSignOutTest, ADiscoveryPastTheLimitIsMissing) {
  oidc.answer(discoveryRoute, held(wire::json(200, wire::discoveryDocument(oidc.issuer(), oidc.issuer())), "slow"));
  storeToken(3600s);
  std::optional<std::vector<std::string>> codes;
  std::thread caller([&] { codes = account().signOutEverywhere(5); });
  ASSERT_TRUE(clock->waitForSleeps(1));
  clock->advance(5s);
  caller.join();
  oidc.server().release("slow");
  EXPECT_EQ(*codes, std::vector<std::string>{"discovery_failed"});
  EXPECT_FALSE(store->peek(kTokenSecret));
}

}  // namespace
}  // namespace quv
