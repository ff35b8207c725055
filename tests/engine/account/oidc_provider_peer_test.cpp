// The sign-in client against a real OIDC provider (oidc-provider from npm) over https: discovery, the
// device flow to a token, a refused sign-in, refresh-token rotation, revocation and the end of the
// session, a client sign-in renewing once its clock has passed the expiry, and the account signing in,
// getting a session from the fake account service, renewing and signing out everywhere. The client's waits run on
// a manual clock, so no poll interval passes in real time.
#include "oidc_provider_peer.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/account/client_login.h"
#include "engine/account/oidc_client.h"
#include "engine/account/quv_account.h"
#include "fake_secret_store.h"
#include "sign_in_printers.h"
#include "support/fake_account_service.h"
#include "support/scoped_env.h"

namespace quv {
namespace {

using namespace std::chrono_literals;

const std::string kClient = "quv-peer-client";

class OIDCProviderTest : public ::testing::Test {
 protected:
  static test::TestCA& ca() {
    static test::TestCA made;
    return made;
  }
  void SetUp() override {
    if (!test::OIDCProviderPeer::available()) GTEST_SKIP() << "node or oidc-provider is missing (scripts/test-peers)";
    peer.emplace(ca(), kClient);
  }

  SignInServer server() const {
    return SignInServer{"peer", "Peer", peer->issuer(), kClient, "https://api.example.test", std::nullopt};
  }
  OIDCClient client(std::shared_ptr<Clock> on) const { return OIDCClient(server(), http, std::move(on)); }

  // Approves or denies a user code as the user would at the verification page.
  void decide(const std::string& userCode, const std::string& action) const {
    auto answer = http->send(http::post(peer->decisionURL(), {{"user_code", userCode}, {"action", action}}));
    ASSERT_TRUE(answer) << answer.error().describe();
    ASSERT_EQ(answer->response.status, 200) << answer->body;
  }

  // A device sign-in approved at once, polled on a clock whose sleeps pass.
  SignInToken signedIn(const OIDCDiscovery& discovery) const {
    const OIDCClient oidc = client(std::make_shared<ManualClock>());
    auto authorization = oidc.startDeviceLogin(discovery);
    EXPECT_TRUE(authorization) << authorization.error().describe();
    decide(authorization->userCode, "approve");
    auto token = oidc.waitForToken(discovery, *authorization);
    EXPECT_TRUE(token) << token.error().describe();
    return token.value_or(SignInToken{});
  }

  test::ScopedEnv trust{"SSL_CERT_FILE", ca().caCertificate().string()};
  std::shared_ptr<const HTTPClient> http = std::make_shared<CurlHTTPClient>(15s);
  std::optional<test::OIDCProviderPeer> peer;
};

TEST_F(OIDCProviderTest, DeviceSignInFromPendingToApproved) {
  auto clock = std::make_shared<ManualClock>(ManualClock::Sleeps::wait);
  const OIDCClient oidc = client(clock);
  auto discovery = oidc.discover();
  ASSERT_TRUE(discovery) << discovery.error().describe();
  EXPECT_EQ(discovery->issuer, peer->issuer());
  EXPECT_EQ(discovery->tokenEndpoint, peer->issuer() + "/token");
  EXPECT_TRUE(discovery->revocationEndpoint && discovery->endSessionEndpoint);
  EXPECT_EQ(oidc.scopes(*discovery), "openid profile email offline_access");

  auto authorization = oidc.startDeviceLogin(*discovery);
  ASSERT_TRUE(authorization) << authorization.error().describe();
  EXPECT_EQ(authorization->interval, 0);  // the provider names none: polled every five seconds
  EXPECT_EQ(authorization->verificationURI, peer->issuer() + "/device");

  std::optional<std::expected<SignInToken, SignInFailure>> token;
  std::thread waiter([&] { token = oidc.waitForToken(*discovery, *authorization); });
  ASSERT_TRUE(clock->waitForSleeps(1));
  clock->advance(5s);                    // first poll: still pending
  ASSERT_TRUE(clock->waitForSleeps(2));  // the pending answer came back and the next wait began
  decide(authorization->userCode, "approve");
  clock->advance(5s);
  waiter.join();
  ASSERT_TRUE(token && *token) << (token ? token->error().describe() : "");
  EXPECT_EQ(clock->sleeps(), (std::vector<Duration>{5s, 5s}));
  EXPECT_EQ((*token)->issuer, peer->issuer());
  EXPECT_EQ((*token)->clientID, kClient);
  EXPECT_FALSE((*token)->accessToken.empty());
  EXPECT_TRUE((*token)->refreshToken && (*token)->idToken);
  EXPECT_EQ((*token)->expiry, clock->now() + 3600s);
}

TEST_F(OIDCProviderTest, ARefusedSignInIsDenied) {
  const OIDCClient oidc = client(std::make_shared<ManualClock>());
  auto discovery = oidc.discover();
  ASSERT_TRUE(discovery);
  auto authorization = oidc.startDeviceLogin(*discovery);
  ASSERT_TRUE(authorization);
  decide(authorization->userCode, "deny");
  EXPECT_EQ(oidc.waitForToken(*discovery, *authorization), std::unexpected(SignInFailure(SignInError::denied())));
}

TEST_F(OIDCProviderTest, RefreshRotatesAndTheOldRefreshTokenGivesNothing) {
  const OIDCClient oidc = client(std::make_shared<ManualClock>());
  auto discovery = oidc.discover();
  ASSERT_TRUE(discovery);
  const SignInToken first = signedIn(*discovery);
  auto renewed = oidc.refresh(first, *discovery);
  ASSERT_TRUE(renewed && *renewed) << (renewed ? "nothing" : renewed.error().describe());
  EXPECT_NE((*renewed)->accessToken, first.accessToken);
  EXPECT_NE((*renewed)->refreshToken, first.refreshToken);
  auto again = oidc.refresh(first, *discovery);
  ASSERT_TRUE(again) << again.error().describe();
  EXPECT_EQ(*again, std::nullopt);
}

TEST_F(OIDCProviderTest, EndingTheSessionRevokesTheRefreshToken) {
  // A clock nobody moves: the calls' limits never run out.
  const OIDCClient oidc = client(std::make_shared<ManualClock>(ManualClock::Sleeps::wait));
  auto discovery = oidc.discover();
  ASSERT_TRUE(discovery);
  const SignInToken token = signedIn(*discovery);
  EXPECT_EQ(oidc.endServerSession(token, *discovery, OIDCClient::serverSignOutTimeout),
            (std::vector<std::string>{"revoke_ok", "end_session_ok"}));
  auto renewed = oidc.refresh(token, *discovery);
  ASSERT_TRUE(renewed) << renewed.error().describe();
  EXPECT_EQ(*renewed, std::nullopt);
}

TEST_F(OIDCProviderTest, AClientSignInRenewsOnceItsClockPassesTheExpiry) {
  auto clock = std::make_shared<ManualClock>();
  auto store = std::make_shared<test::FakeSecretStore>();
  ClientLogin login(kClient, server(), store, http, clock);
  auto signedIn = login.signIn([&](const DeviceAuthorization& shown) { decide(shown.userCode, "approve"); });
  ASSERT_TRUE(signedIn) << signedIn.error().describe();
  auto first = login.accessToken();
  ASSERT_TRUE(first) << first.error().describe();
  EXPECT_EQ(login.accessToken(), *first);

  clock->advance(3600s);
  auto renewed = login.accessToken();
  ASSERT_TRUE(renewed) << renewed.error().describe();
  EXPECT_NE(*renewed, *first);
  auto kept = login.stored();
  ASSERT_TRUE(kept && *kept);
  EXPECT_EQ((*kept)->accessToken, *renewed);
  EXPECT_EQ((*kept)->expiry, clock->now() + 3600s);
}

TEST_F(OIDCProviderTest, TheAccountSignsInRenewsAndSignsOutEverywhere) {
  // A clock nobody moves but the test: the first poll waits for it, the sign-out's limits never run out.
  auto clock = std::make_shared<ManualClock>(ManualClock::Sleeps::wait);
  auto store = std::make_shared<test::FakeSecretStore>();
  test::FakeAccountService service(ca().serverIdentity());
  service.setEndpoints({{"openai", std::nullopt, "https://models.example.test/v1", {}, "ok"}});
  service.setExpiry(clock->now() + 4h);
  SignInServer accountServer = server();
  accountServer.apiURL = service.apiURL();
  QuvAccount account(accountServer, store, "1.4.2", http, "peer (quv-mac)", clock);

  std::optional<std::expected<QuvSession, AccountFailure>> session;
  std::thread signingIn(
      [&] { session = account.signIn([&](const DeviceAuthorization& shown) { decide(shown.userCode, "approve"); }); });
  ASSERT_TRUE(clock->waitForSleeps(1));
  clock->advance(5s);
  signingIn.join();
  ASSERT_TRUE(*session) << (*session).error().describe();
  EXPECT_EQ((*session)->endpoints[0].apiKey, "ok-1");
  auto first = account.accessToken();
  ASSERT_TRUE(first) << first.error().describe();
  EXPECT_EQ(service.requests().at(0).header("Authorization"), "Bearer " + *first);

  clock->advance(3600s);
  auto renewed = account.accessToken();
  ASSERT_TRUE(renewed) << renewed.error().describe();
  EXPECT_NE(*renewed, *first);

  EXPECT_EQ(account.signOutEverywhere(OIDCClient::serverSignOutTimeout),
            (std::vector<std::string>{"revoke_ok", "end_session_ok"}));
  EXPECT_FALSE(account.hasSignIn());
}

}  // namespace
}  // namespace quv
