/*
 * These tests run QuvSessionClient::create() through a curl client against a FakeAccountService,
 * and call the device name, profile and session value code directly. In the fixture tests the
 * service is given its answer first, then a client built from the fixture's clock and HTTP client
 * makes the call, and the test checks the resulting session or the text of the error. The clock is
 * manual, so times can be compared exactly. Wire details such as headers, key order in the body
 * and request count are read back from what the service recorded.
 */
#include "engine/account/quv_session_client.h"

#include <gtest/gtest.h>

#include "engine/base/isotime.h"
#include "id_token.h"
#include "support/fake_account_service.h"
#include "support/scoped_env.h"
#include "support/test_ca.h"

namespace quv {
namespace {

using test::AccountEndpoint;
using test::FakeAccountService;
using test::Response;
namespace account_wire = test::account_wire;

TEST(QuvSessionDevice, NameFromTheHostName) {
  const std::string hundred(100, 'a');
  // Control characters turn into spaces, the ends are trimmed, and a name with nothing left falls
  // back to "mac". Inner runs are not collapsed: in the fourth case the line break pair gives one
  // space, while \x01 and \x7F give one each, hence the two spaces before "c".
  const std::pair<std::string, std::string> cases[] = {
      {"", "mac (quv-mac)"},
      {"  My\tMac  ", "My Mac (quv-mac)"},
      {hundred, std::string(70, 'a') + " (quv-mac)"},
      {"a\r\nb\x01\x7F"
       "c",
       "a b  c (quv-mac)"},                   // a line break pair is one character
      {"\xE3\x80\x80\n\t", "mac (quv-mac)"},  // an ideographic space and controls only
      {"\xEA\xB9\x80\xEC\xB2\xA0\xEC\x88\x98\xEC\x9D\x98 Mac",
       "\xEA\xB9\x80\xEC\xB2\xA0\xEC\x88\x98\xEC\x9D\x98 Mac (quv-mac)"},
  };
  for (const auto& [host, expected] : cases) EXPECT_EQ(QuvSessionClient::deviceName(host), expected) << host;
  // Seventy characters, not bytes: a letter and its combining mark count once.
  std::string accented;
  // Each turn adds three bytes and two code points, so the name is 225 bytes long. Cutting at 70
  // code points would keep 35 accented letters, and cutting at 70 bytes would split one; the
  // expected result keeps 70 letters in 210 bytes.
  for (int i = 0; i < 75; ++i) accented += "e\xCC\x81";
  std::string kept;
  for (int i = 0; i < 70; ++i) kept += "e\xCC\x81";
  EXPECT_EQ(QuvSessionClient::deviceName(accented), kept + " (quv-mac)");
  // The real name differs from machine to machine, so the check is just that there is one.
  EXPECT_FALSE(QuvSessionClient::hostName().empty());
}

// Members are built in declaration order and destroyed in reverse, so the certificate variable is
// set before the HTTP client is made and outlives both it and the service.
class QuvSessionClientTest : public ::testing::Test {
 protected:
  // A function-local static makes the authority once, on first use, and all tests of the process
  // share it.
  static test::TestCA& ca() {
    static test::TestCA made;
    return made;
  }

  // An empty address stands for the fixture's own service; tests of other addresses pass theirs.
  QuvSessionClient client(std::string apiURL = "") const {
    SignInServer server{"work", "Work", "https://login.example.test", "quv-desktop",
                        apiURL.empty() ? service.apiURL() : apiURL};
    return QuvSessionClient(server, http, "1.4.2", "build-box (quv-mac)", clock);
  }
  // The issuer here ends in a slash while the server in client() has none. The session is expected
  // to carry the token's spelling, so keep the two different.
  SignInToken token(std::optional<std::string> idToken = std::nullopt) const {
    return SignInToken{"https://login.example.test/", "quv-desktop",     "at-1", "rt-1",
                       ManualClock::defaultStart,     std::move(idToken)};
  }
  // The description of the error the next answer gives.
  std::string errorOf(Response response) {
    // The answer has to be in place before create() sends its request. A success comes back as "a
    // session", so an unexpected one shows as a text mismatch instead of reaching for an error
    // that is not there.
    service.answer(std::move(response));
    auto created = client().create(token());
    if (created) return "a session";
    return created.error().describe();
  }

  test::ScopedEnv trust{"SSL_CERT_FILE", ca().caCertificate().string()};
  FakeAccountService service{ca().serverIdentity()};
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<const HTTPClient> http = std::make_shared<CurlHTTPClient>(std::chrono::seconds(15));
};

TEST_F(QuvSessionClientTest, SendsTheTokenAndTheClientAndReadsTheSession) {
  // The last member is the stem of the key: "ak" and "ok" are expected back as "ak-1" and "ok-1".
  service.setEndpoints({{"anthropic", std::nullopt, "https://models.example.test/anthropic/", {"claude-x"}, "ak"},
                        {"vllm", "openai", "https://models.example.test/v1", {}, "ok"}});
  service.setDefaultModel("claude-x");
  // The address is padded to show that it gets trimmed. The display_name must leave no trace: the
  // expected display name is built from the ID token's family and given names.
  service.setUser(JSONObject{{"email", " kim@example.test \n"}, {"display_name", "ignored"}});
  // Moving the clock separates the session's issue time from the token's, which stays at the
  // default start. issuedAt must be 90 seconds later, while expiresAt comes from the answer and
  // does not move.
  clock->advance(std::chrono::seconds(90));
  const std::string idToken =
      test::unsignedIDToken(R"({"family_name":"김","given_name":"철수","preferred_username":"ckim"})");
  auto session = client().create(token(idToken));
  ASSERT_TRUE(session) << session.error().describe();

  // Stops the test here when nothing was recorded, as the next line indexes the first request.
  ASSERT_EQ(service.requestCount(), 1u);
  const test::RecordedRequest request = service.requests()[0];
  EXPECT_EQ(request.method + " " + request.target, "POST /api/cli/session");
  // Compared as exact text, so key order and spacing count as well as the values.
  EXPECT_EQ(request.body, R"j({"client":"quv-mac","device":"build-box (quv-mac)","version":"1.4.2"})j");
  EXPECT_EQ(request.header("Authorization"), "Bearer at-1");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_EQ(request.header("Accept"), "application/json");

  const std::vector<QuvEndpoint> endpoints{
      {"anthropic", std::nullopt, "https://models.example.test/anthropic/", "ak-1", {"claude-x"}},
      {"vllm", "openai", "https://models.example.test/v1", "ok-1", {}}};
  EXPECT_EQ(session->endpoints, endpoints);
  const QuvUserProfile who{"ckim", "\xEA\xB9\x80\xEC\xB2\xA0\xEC\x88\x98", "kim@example.test", "\xEA\xB9\x80",
                           "\xEC\xB2\xA0\xEC\x88\x98"};
  EXPECT_EQ(session->profile, who);
  // The account is the email even though the token also gave the username "ckim".
  EXPECT_EQ(session->user, "kim@example.test");
  EXPECT_EQ(session->defaultModel, "claude-x");
  EXPECT_EQ(session->apiURL, service.apiURL());
  EXPECT_EQ(session->issuer, "https://login.example.test/");
  EXPECT_EQ(session->clientID, "quv-desktop");
  EXPECT_EQ(session->issuedAt, ManualClock::defaultStart + std::chrono::seconds(90));
  EXPECT_EQ(session->expiresAt, ManualClock::defaultStart + std::chrono::hours(4));
  EXPECT_EQ(who.shownName(), "\xEA\xB9\x80\xEC\xB2\xA0\xEC\x88\x98 (kim@example.test)");
}

TEST_F(QuvSessionClientTest, RefusalsAndTheirTexts) {
  // The status picks the sentence and a code from the body may refine it. An "error" that is a
  // sentence, such as "Down for maintenance", is not shown as a code. Retry-After counts when it
  // is a plain number after trimming, so "  30 " gives 30s, while a date or "+-5" gives "shortly".
  // A used-up monthly budget is reported as such even when a wait of 30 is sent along.
  const std::pair<Response, std::string> cases[] = {
      {account_wire::refusal(401), "quv-api did not accept the sign-in \u2014 sign in again"},
      {account_wire::refusal(403, "account_pending"), "this account is waiting for approval (account_pending)"},
      {account_wire::refusal(403, "cli_disabled"),
       "quv access is turned off for this account (cli_disabled) \u2014 ask your administrator"},
      {account_wire::refusal(403), "this account is not allowed to use quv (forbidden) \u2014 ask your administrator"},
      {Response::json(403, R"({"error":"You are not allowed."})"),
       "this account is not allowed to use quv (forbidden) \u2014 ask your administrator"},
      {account_wire::refusal(429, std::nullopt, {{"Retry-After", "  30 "}}),
       "quv-api: too many requests \u2014 try again in 30s"},
      {account_wire::refusal(429, "slow", {{"Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"}}),
       "quv-api: too many requests \u2014 try again shortly"},
      {account_wire::refusal(429, std::nullopt, {{"Retry-After", "+-5"}}),
       "quv-api: too many requests \u2014 try again shortly"},
      {account_wire::refusal(429, "monthly_budget_exceeded", {{"Retry-After", "30"}}),
       "the monthly usage limit is reached (monthly_budget_exceeded)"},
      {account_wire::refusal(503, "maintenance"), "quv-api is unavailable (maintenance) \u2014 try again shortly"},
      {account_wire::refusal(503), "quv-api is unavailable \u2014 try again shortly"},
      {Response::json(503, R"({"error":"Down for maintenance"})"), "quv-api is unavailable \u2014 try again shortly"},
      {account_wire::refusal(500), "quv-api session failed: HTTP 500"},
      {account_wire::refusal(418, "teapot"), "quv-api session failed: HTTP 418 (teapot)"},
      {Response::text(502, "<html>Bad Gateway</html>", "text/html"), "quv-api session failed: HTTP 502"},
  };
  for (const auto& [response, expected] : cases) EXPECT_EQ(errorOf(response), expected) << expected;
}

TEST_F(QuvSessionClientTest, UnusableAnswers) {
  const std::string prefix = "quv-api answered an unusable session: ";
  const std::string expires = R"("api_key_expires_at":"2027-01-15T12:00:00Z")";
  const std::string endpoint = R"({"provider":"openai","base_url":"https://m.example.test","api_key":"k"})";
  // Each body spoils one part, so the text must name that part. "[1]" parses but is no object, so
  // it is as unreadable as broken JSON. A time without a zone and a bare number are both refused
  // as expiry. Endpoints are counted from 1, an empty string counts as missing, and one bad
  // endpoint rejects the answer even when the first is good.
  const std::pair<std::string, std::string> cases[] = {
      {"[1]", "unreadable answer"},
      {"not json", "unreadable answer"},
      {R"({"endpoints":[)" + endpoint + "]}", "no valid api_key_expires_at"},
      {R"({"api_key_expires_at":"2027-01-15T12:00:00","endpoints":[)" + endpoint + "]}", "no valid api_key_expires_at"},
      {R"({"api_key_expires_at":1800000000,"endpoints":[)" + endpoint + "]}", "no valid api_key_expires_at"},
      {"{" + expires + "}", "no endpoints"},
      {"{" + expires + R"(,"endpoints":[]})", "no endpoints"},
      {"{" + expires + R"(,"endpoints":{}})", "no endpoints"},
      {"{" + expires + R"(,"endpoints":[)" + endpoint + R"(,{"provider":"openai","base_url":"https://m"}]})",
       "endpoint 2 needs provider, base_url and api_key"},
      {"{" + expires + R"(,"endpoints":[{"provider":"","base_url":"https://m","api_key":"k"}]})",
       "endpoint 1 needs provider, base_url and api_key"},
      {"{" + expires + R"(,"endpoints":[{}]})", "endpoint 1 needs provider, base_url and api_key"},
  };
  for (const auto& [body, text] : cases) EXPECT_EQ(errorOf(account_wire::session(body)), prefix + text) << body;
}

TEST_F(QuvSessionClientTest, LenientPartsOfAGoodAnswer) {
  // Wrong types in optional members are dropped without failing the answer: the model 3 is
  // skipped, "models":"a" becomes an empty list, and the default model 7 and protocol 5 become
  // absent. An "error" member in a good answer has no effect.
  service.answer(account_wire::session(
      R"({"api_key_expires_at":"2027-01-15T12:00:00.250+09:00","error":"ignored","default_model":7,)"
      R"("user":"kim","endpoints":[{"provider":"ollama","protocol":"","base_url":" x ","api_key":"k",)"
      R"("models":["a",3,"b"]},{"provider":"p","protocol":5,"base_url":"u","api_key":"k","models":"a"}]})"));
  const std::string idToken = test::unsignedIDToken(R"({"preferred_username":"ckim"})");
  auto session = client().create(token(idToken));
  ASSERT_TRUE(session) << session.error().describe();
  // Noon at +09:00 is 03:00 UTC, and the quarter second has to survive the conversion.
  EXPECT_EQ(session->expiresAt, *isotime::parse("2027-01-15T03:00:00.250Z"));
  ASSERT_EQ(session->endpoints.size(), 2u);
  EXPECT_EQ(session->endpoints[0].models, (std::vector<std::string>{"a", "b"}));
  // An empty protocol is kept as it came, unlike the numeric one, which becomes nullopt;
  // wireProtocol() then falls back to the provider.
  EXPECT_EQ(session->endpoints[0].protocolName, "");
  EXPECT_EQ(session->endpoints[0].baseURL, " x ");
  EXPECT_EQ(session->endpoints[0].wireProtocol(), "ollama");
  EXPECT_EQ(session->endpoints[1].protocolName, std::nullopt);
  EXPECT_TRUE(session->endpoints[1].models.empty());
  EXPECT_EQ(session->defaultModel, std::nullopt);
  // A "user" that is no object: the ID token still names the user.
  ASSERT_TRUE(session->profile);
  EXPECT_EQ(session->profile->username, "ckim");
  EXPECT_EQ(session->user, "ckim");
}

TEST_F(QuvSessionClientTest, TheBearerGoesOnlyToAnAddressItCanTrust) {
  // Plain HTTP to a remote host is refused, and so is another scheme even on the loopback address.
  // Both give the same error.
  for (const char* address : {"http://api.example.test", "ftp://127.0.0.1"}) {
    auto created = client(address).create(token());
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error(), QuvSessionError::unreachable("the account service must use https"));
  }
  EXPECT_EQ(service.requestCount(), 0u);

  // Built without the server identity the fixture's service has; create() still has to succeed
  // against it.
  FakeAccountService plain;
  plain.setEndpoints({{"openai", std::nullopt, "http://127.0.0.1:1", {}, "k"}});
  EXPECT_TRUE(client(plain.apiURL()).create(token()));

  // The address is taken while the server runs and used after it stops, so the connection itself
  // fails. Just the start of the text is checked, as the rest depends on the transport.
  const std::string closed = plain.apiURL();
  plain.server().stop();
  auto refused = client(closed).create(token());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, QuvSessionError::Kind::unreachable);
  EXPECT_TRUE(refused.error().describe().starts_with("cannot reach quv-api: ")) << refused.error().describe();
}

TEST(QuvUserProfile, FromTheAnswerAndTheIDToken) {
  struct Case {
    std::optional<JSONValue> user;
    std::string payload;
    std::optional<QuvUserProfile> expected;
  };
  const std::string korean = R"({"family_name":"김","given_name":"철수"})";
  // Members are settled one by one. In the second case the blank username gives way to the token's
  // "ckim", the family name "Lee" beats "Kim", and the numeric email is dropped. With nothing
  // usable on either side there is no profile at all, and an unreadable token does not discard the
  // answer's email.
  const Case cases[] = {
      {std::nullopt, korean,
       QuvUserProfile{std::nullopt, "\xEA\xB9\x80\xEC\xB2\xA0\xEC\x88\x98", std::nullopt, "\xEA\xB9\x80",
                      "\xEC\xB2\xA0\xEC\x88\x98"}},
      // The answer's names win over the token's; blank and non-string members count as absent.
      {JSONObject{{"familyName", "Lee"}, {"given_name", " Ann "}, {"username", "  "}, {"email", 5}},
       R"({"family_name":"Kim","preferred_username":"ckim"})",
       QuvUserProfile{"ckim", "Lee Ann", std::nullopt, "Lee", "Ann"}},
      {JSONObject{}, "{}", std::nullopt},
      {JSONValue("kim@example.test"), "{}", std::nullopt},
      {JSONObject{{"email", "kim@example.test"}}, "not json",
       QuvUserProfile{std::nullopt, std::nullopt, "kim@example.test", std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    // A null pointer stands for an answer without a "user" member, which differs from an empty
    // object or a plain string.
    const JSONValue* user = c.user ? &*c.user : nullptr;
    EXPECT_EQ(QuvSessionClient::profile(user, test::unsignedIDToken(c.payload)), c.expected) << c.payload;
  }
}

TEST(QuvUserProfile, AccountAndShownName) {
  using Opt = std::optional<std::string>;
  struct Case {
    Opt username, displayName, email;
    Opt account, shown;
  };
  // The account is the email, else the username, with blank text counting as absent. The shown
  // name adds the account in brackets unless both are the same text, as in the second row, or
  // there is no account, as for " Kim\t".
  const Case cases[] = {
      {"ckim", "Kim", "kim@example.test", "kim@example.test", "Kim (kim@example.test)"},
      {std::nullopt, "kim@example.test", "kim@example.test", "kim@example.test", "kim@example.test"},
      {std::nullopt, std::nullopt, "kim@example.test", "kim@example.test", "kim@example.test"},
      {std::nullopt, " Kim\t", std::nullopt, std::nullopt, "Kim"},
      {"ckim", " ", " \t", "ckim", "ckim"},
      {std::nullopt, " ", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const QuvUserProfile profile{c.username, c.displayName, c.email, std::nullopt, std::nullopt};
    EXPECT_EQ(profile.account(), c.account) << c.shown.value_or("-");
    EXPECT_EQ(profile.shownName(), c.shown) << c.shown.value_or("-");
  }
}

TEST(QuvSessionValue, FreshnessAndKeys) {
  using std::chrono::seconds;
  const WallTime t = ManualClock::defaultStart;
  QuvSession hour{
      .endpoints = {{"a", std::nullopt, "https://x/", "k1", {}}, {"b", std::nullopt, "https://x/", "k2", {}}},
      .issuedAt = t,
      .expiresAt = t + seconds(3600)};
  // A quarter of the lifetime is kept as margin: 900 of 3600 seconds, so the session turns stale
  // at exactly 2700. The four-hour session below keeps 3600 of 14400 and turns stale at three
  // hours.
  EXPECT_TRUE(hour.isFresh(t + seconds(2699)));
  EXPECT_FALSE(hour.isFresh(t + seconds(2700)));
  QuvSession day = hour;
  day.expiresAt = t + seconds(4 * 3600);
  EXPECT_TRUE(day.isFresh(t + seconds(3 * 3600 - 1)));
  EXPECT_FALSE(day.isFresh(t + seconds(3 * 3600)));
  // Issued after it expires, so no lifetime can be computed from it. The margin is then an hour:
  // at t there are 3601 seconds left, which is fresh, and one second later 3600, which is not.
  QuvSession backwards = hour;
  backwards.issuedAt = t + seconds(7200);
  backwards.expiresAt = t + seconds(3601);
  EXPECT_TRUE(backwards.isFresh(t));
  EXPECT_FALSE(backwards.isFresh(t + seconds(1)));

  // Both endpoints have this address, and the first one's key wins. The lookup compares exact
  // text, so leaving off the final slash finds nothing.
  EXPECT_EQ(hour.key("https://x/"), "k1");
  EXPECT_EQ(hour.key("https://x"), std::nullopt);
}

}  // namespace
}  // namespace quv
