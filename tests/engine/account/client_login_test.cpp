// The client sign-in against the loopback sign-in server over TLS, with an in-memory secret store:
// signing in, handing out and renewing the access token one renewal at a time, and sign-out.
#include "engine/account/client_login.h"

#include <gtest/gtest.h>

#include <thread>

#include "fake_secret_store.h"
#include "oidc_fixture.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::FakeSecretStore;
using test::held;
using test::oidc_wire::deviceRoute;
using test::oidc_wire::discoveryRoute;
using test::oidc_wire::tokenRoute;
namespace wire = test::oidc_wire;

const std::string kClient = "mcp-client";
const std::string kSecret = "quv-mac.client.mcp-client.signin";

class ClientLoginTest : public test::OIDCTest {
 protected:
  ClientLogin login(std::optional<std::string> scopes = std::nullopt) {
    return ClientLogin(kClient, server(std::move(scopes)), store, http, clock);
  }
  // A stored token for this client that expires `left` from now.
  void storeToken(std::chrono::seconds left, std::string issuer = {}, std::string client = kClient) {
    store->put(kSecret, SignInToken{issuer.empty() ? oidc.issuer() : issuer, client, "at-0", "rt-0",
                                    clock->now() + left, "idt-0"}
                            .stored());
  }
  std::optional<SignInToken> kept() const {
    auto value = store->peek(kSecret);
    if (!value) return std::nullopt;
    auto token = SignInToken::fromStored(*value);
    return token ? std::optional(*token) : std::nullopt;
  }

  std::shared_ptr<FakeSecretStore> store = std::make_shared<FakeSecretStore>();
};

TEST_F(ClientLoginTest, SignsInWithItsOwnClientIDAndTheDiscoveredScopes) {
  ClientLogin client = login("openid only-this");
  EXPECT_EQ(ClientLogin::secretName(kClient), kSecret);
  EXPECT_EQ(client.server.clientID, kClient);
  EXPECT_EQ(client.server.scopes, std::nullopt);
  oidc.answer(tokenRoute, wire::token("at-1", "rt-1", "idt-1", 3600));

  std::vector<DeviceAuthorization> shown;
  auto signedIn = client.signIn([&](const DeviceAuthorization& a) {
    shown.push_back(a);
    EXPECT_TRUE(oidc.requests(tokenRoute).empty()) << "shown before the first poll";
  });
  ASSERT_TRUE(signedIn) << signedIn.error().describe();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].userCode, "WDJB-MJHT");
  EXPECT_EQ(oidc.requests(deviceRoute)[0].body, "client_id=mcp-client&scope=openid%20profile%20email%20offline_access");
  EXPECT_EQ(oidc.requests(tokenRoute)[0].body,
            "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code&device_code=device-code-1&client_id=mcp-"
            "client");
  EXPECT_EQ(kept(), (SignInToken{oidc.issuer(), kClient, "at-1", "rt-1", clock->now() + 3600s, "idt-1"}));
  EXPECT_TRUE(client.hasSignIn());
  EXPECT_EQ(client.accessToken(), "at-1");
}

TEST_F(ClientLoginTest, WhatIsStoredDecides) {
  ClientLogin client = login();
  EXPECT_FALSE(client.hasSignIn());
  EXPECT_EQ(client.accessToken(), std::unexpected(SignInFailure(SignInError::notSignedIn())));
  EXPECT_EQ(oidc.server().requestCount(), 0u);

  // Another client's token, or one that does not decode, counts as none, though something is stored.
  for (const std::string& value :
       {SignInToken{oidc.issuer(), "other", "at", "rt", clock->now() + 1h, std::nullopt}.stored(),
        std::string("{\"issuer\":")}) {
    store->put(kSecret, value);
    EXPECT_TRUE(client.hasSignIn());
    EXPECT_EQ(client.accessToken(), std::unexpected(SignInFailure(SignInError::notSignedIn())));
  }
  EXPECT_EQ(oidc.server().requestCount(), 0u);

  // A store that fails: no sign-in for hasSignIn, the store's error for the token.
  store->fail(FakeSecretStore::readOp, kSecret);
  EXPECT_FALSE(client.hasSignIn());
  auto failed = client.accessToken();
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().secret(), nullptr);
}

TEST_F(ClientLoginTest, RenewsOnlyWhatIsNoLongerFresh) {
  ClientLogin client = login();
  storeToken(31s);
  EXPECT_EQ(client.accessToken(), "at-0");
  EXPECT_EQ(oidc.server().requestCount(), 0u);

  storeToken(20s);
  oidc.answer(tokenRoute, wire::token("at-1", std::nullopt, std::nullopt, 3600));
  EXPECT_EQ(client.accessToken(), "at-1");
  EXPECT_EQ(oidc.requests(tokenRoute)[0].body, "grant_type=refresh_token&refresh_token=rt-0&client_id=mcp-client");
  EXPECT_EQ(kept(), (SignInToken{oidc.issuer(), kClient, "at-1", "rt-0", clock->now() + 3600s, "idt-0"}));
  // The discovery is kept: a second renewal asks only the token endpoint.
  clock->advance(3600s);
  oidc.answer(tokenRoute, wire::token("at-2", "rt-2", std::nullopt, 3600));
  EXPECT_EQ(client.accessToken(), "at-2");
  EXPECT_EQ(oidc.requests(discoveryRoute).size(), 1u);
  EXPECT_EQ(kept()->refreshToken, "rt-2");
}

TEST_F(ClientLoginTest, ARejectedRefreshSignsOutAndAFailedOneKeepsTheToken) {
  ClientLogin client = login();
  storeToken(-1s);
  oidc.answer(tokenRoute, test::Response{200, {}, {test::Reset{}}, test::Framing::rawBytes});
  oidc.answer(tokenRoute, test::Response{200, {}, {test::Reset{}}, test::Framing::rawBytes});
  auto failed = client.accessToken();
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().transfer(), nullptr) << failed.error().describe();
  EXPECT_TRUE(kept());

  oidc.answer(tokenRoute, wire::tokenError("invalid_grant"));
  EXPECT_EQ(client.accessToken(), std::unexpected(SignInFailure(SignInError::notSignedIn())));
  EXPECT_FALSE(client.hasSignIn());
  EXPECT_EQ(store->calls(FakeSecretStore::removeOp, kSecret), 1);
}

TEST_F(ClientLoginTest, TheTokensIssuerMustBeTheServers) {
  // The document names the issuer with a trailing slash: tokens of the configured text still renew.
  oidc.standing(discoveryRoute, wire::json(200, wire::discoveryDocument(oidc.issuer() + "/", oidc.issuer())));
  ClientLogin client = login();
  storeToken(0s);
  oidc.answer(tokenRoute, wire::token("at-1", std::nullopt, std::nullopt));
  EXPECT_EQ(client.accessToken(), "at-1");
  EXPECT_EQ(kept()->issuer, oidc.issuer() + "/");

  storeToken(0s, "https://elsewhere.example.test");
  EXPECT_EQ(client.accessToken(), std::unexpected(SignInFailure(SignInError::notSignedIn())));
  EXPECT_EQ(oidc.requests(tokenRoute).size(), 1u);
}

TEST_F(ClientLoginTest, ARenewedTokenThatCannotBeStoredIsNoSignIn) {
  ClientLogin client = login();
  storeToken(0s);
  store->fail(FakeSecretStore::writeOp, kSecret);
  oidc.answer(tokenRoute, wire::token("at-1", std::nullopt, std::nullopt));
  EXPECT_EQ(client.accessToken(), std::unexpected(SignInFailure(SignInError::notSignedIn())));
}

TEST_F(ClientLoginTest, ConcurrentCallersShareOneRenewal) {
  ClientLogin client = login();
  storeToken(-60s);
  oidc.answer(tokenRoute, held(wire::token("at-1", "rt-1", std::nullopt), "refresh"));
  std::vector<std::expected<std::string, SignInFailure>> got(3, std::unexpected(SignInFailure(Cancellation{})));
  std::vector<std::thread> callers;
  for (auto& slot : got) callers.emplace_back([&client, &slot] { slot = client.accessToken(); });
  ASSERT_TRUE(oidc.server().waitForRequests(2));  // discovery and the refresh
  // Let the other two callers reach the renewal in flight (a late one finds the new token stored).
  std::this_thread::sleep_for(200ms);
  oidc.server().release("refresh");
  for (auto& caller : callers) caller.join();
  for (const auto& token : got) EXPECT_EQ(token, "at-1");
  EXPECT_EQ(oidc.requests(discoveryRoute).size(), 1u);
  EXPECT_EQ(oidc.requests(tokenRoute).size(), 1u);
  EXPECT_EQ(store->calls(FakeSecretStore::writeOp, kSecret), 1);
}

TEST_F(ClientLoginTest, ASignOutDropsTheRenewalInFlight) {
  ClientLogin client = login();
  storeToken(-60s);
  oidc.answer(tokenRoute, held(wire::token("at-1", "rt-1", std::nullopt), "refresh"));
  std::optional<std::expected<std::string, SignInFailure>> got;
  std::thread caller([&] { got = client.accessToken(); });
  ASSERT_TRUE(oidc.server().waitForRequests(2));
  ASSERT_TRUE(client.signOut());
  oidc.server().release("refresh");
  caller.join();
  EXPECT_EQ(*got, std::unexpected(SignInFailure(SignInError::notSignedIn())));
  EXPECT_EQ(store->calls(FakeSecretStore::writeOp, kSecret), 0);
  EXPECT_FALSE(client.hasSignIn());
}

TEST_F(ClientLoginTest, ASignOutDropsTheSignInInProgress) {
  ClientLogin client = login();
  oidc.answer(tokenRoute, wire::token("at-1", "rt-1", std::nullopt));
  auto signedIn = client.signIn([&](const DeviceAuthorization&) { ASSERT_TRUE(client.signOutNow()); });
  EXPECT_EQ(signedIn, std::unexpected(SignInFailure(SignInError::notSignedIn())));
  EXPECT_FALSE(client.hasSignIn());
  EXPECT_EQ(store->calls(FakeSecretStore::writeOp, kSecret), 0);
  // A sign-in begun after the sign-out stores as usual.
  oidc.answer(tokenRoute, wire::token("at-2", "rt-2", std::nullopt));
  ASSERT_TRUE(client.signIn([](const DeviceAuthorization&) {}));
  EXPECT_EQ(client.accessToken(), "at-2");
}

TEST_F(ClientLoginTest, ACancelledStarterDoesNotCancelTheCallersThatJoinedIt) {
  ClientLogin client = login();
  storeToken(-60s);
  oidc.answer(tokenRoute, held(wire::token("at-1", "rt-1", std::nullopt), "first"));
  oidc.answer(tokenRoute, wire::token("at-2", "rt-2", std::nullopt));
  std::stop_source starterStop;
  std::optional<std::expected<std::string, SignInFailure>> starter, joiner;
  std::thread first([&] { starter = client.accessToken(starterStop.get_token()); });
  ASSERT_TRUE(oidc.server().waitForRequests(2));
  std::thread second([&] { joiner = client.accessToken(); });
  std::this_thread::sleep_for(200ms);
  starterStop.request_stop();
  first.join();
  second.join();
  ASSERT_TRUE(starter && !*starter);
  EXPECT_TRUE(starter->error().isCancellation());
  EXPECT_EQ(*joiner, "at-2");
}

TEST_F(ClientLoginTest, TwoLoginsOfOneClientShareTheSecret) {
  ClientLogin first = login();
  test::FakeOIDC elsewhere(ca().serverIdentity());
  SignInServer other = server();
  other.issuer = elsewhere.issuer();
  ClientLogin second(kClient, other, store, http, clock);
  storeToken(3600s);
  EXPECT_EQ(first.accessToken(), "at-0");
  EXPECT_EQ(second.accessToken(), "at-0");
  ASSERT_TRUE(second.signOut());
  EXPECT_FALSE(first.hasSignIn());
}

}  // namespace
}  // namespace quv
