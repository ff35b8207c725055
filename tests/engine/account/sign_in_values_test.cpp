// The sign-in values: the server's JSON form, the stored token, the error texts and the readers of the
// sign-in server's answers (discovery, device authorization, token endpoint).
#include <gtest/gtest.h>

#include "engine/account/oidc_answers.h"
#include "engine/account/oidc_client.h"
#include "engine/account/sign_in_error.h"
#include "engine/account/sign_in_server.h"
#include "engine/account/sign_in_token.h"
#include "engine/base/isotime.h"
#include "sign_in_printers.h"

namespace quv {
namespace {

using namespace std::chrono_literals;

// Feeds literal JSON and hand-built values to the sign-in types and compares what they write, read
// and describe, without any server. The tests for discovery, device and token answers parse their
// text through object() and wrap the reader in a small lambda, so that a case is only the members
// that matter. Most server settings are copies of kServer with one field changed. A missing or
// malformed required member refuses the whole answer, while the answer readers drop or replace a
// bad optional one. Times are fixed instants or offsets from a manual clock, so lifetimes can be
// compared exactly.
JSONObject object(std::string_view text) {
  auto parsed = JSONValue::parse(text);
  EXPECT_TRUE(parsed && parsed->isObject()) << text;
  // A failed EXPECT does not leave the function, so the condition is tested again before the value
  // is read. Bad text then yields an empty object along with the recorded failure.
  return parsed && parsed->isObject() ? *parsed->asObject() : JSONObject{};
}

// The issuer has no trailing slash and the scopes are unset; the discovery and scope tests build
// on both.
const SignInServer kServer{
    "personal",  "Personal", "https://login.example.test/realms/quv", "quv-desktop", "https://api.example.test",
    std::nullopt};

TEST(SignInServer, JSONFormRoundTripsAndRequiresItsFiveTexts) {
  SignInServer withScopes = kServer;
  withScopes.scopes = "openid";
  // Unset scopes leave their key out altogether, and the keys come in alphabetical order.
  EXPECT_EQ(kServer.json().jsonString(),
            R"({"apiURL":"https://api.example.test","clientID":"quv-desktop","id":"personal",)"
            R"("issuer":"https://login.example.test/realms/quv","name":"Personal"})");
  for (const SignInServer& server : {kServer, withScopes}) EXPECT_EQ(SignInServer::fromJSON(server.json()), server);

  const std::string good =
      R"("id":"a","name":"A","issuer":"https://i.test","clientID":"c","apiURL":"https://api.test")";
  // A null for scopes reads like a missing key. A number there is refused, as the last bad case
  // below shows.
  EXPECT_TRUE(SignInServer::fromJSON(JSONValue(object("{" + good + R"(,"scopes":null})"))));
  for (const char* bad :
       {R"({"name":"A","issuer":"https://i.test","clientID":"c","apiURL":"https://api.test"})",
        R"({"id":"a","name":"A","issuer":"https://i.test","clientID":5,"apiURL":"https://api.test"})",
        R"({"id":"a","name":"A","issuer":"not a url","clientID":"c","apiURL":"https://api.test"})",
        R"({"id":"a","name":"A","issuer":"https://i.test","clientID":"c","apiURL":"https://api.test","scopes":1})"}) {
    // Each bad text is valid JSON, so the parse can be dereferenced and the refusal must come from
    // fromJSON itself.
    EXPECT_FALSE(SignInServer::fromJSON(*JSONValue::parse(bad))) << bad;
  }
}

TEST(SignInToken, StoredFormKeepsItsKeyOrderAndReadsBack) {
  const WallTime expiry = *isotime::parse("2026-03-01T10:20:30Z");
  const SignInToken full{"https://i.test", "quv-desktop", "at", "rt", expiry, "id"};
  // This order is fixed and not alphabetical, unlike the server's JSON form, so sorting the keys
  // would change the stored text.
  EXPECT_EQ(full.stored(),
            R"({"issuer":"https://i.test","expiry":"2026-03-01T10:20:30Z","id_token":"id","client_id":"quv-desktop",)"
            R"("access_token":"at","refresh_token":"rt"})");
  // Without a refresh or id token the key is left out, not written as null or as empty text.
  const SignInToken bare{"https://i.test", "quv-desktop", "at", std::nullopt, expiry, std::nullopt};
  EXPECT_EQ(
      bare.stored(),
      R"({"issuer":"https://i.test","expiry":"2026-03-01T10:20:30Z","client_id":"quv-desktop","access_token":"at"})");
  for (const SignInToken& token : {full, bare}) EXPECT_EQ(SignInToken::fromStored(token.stored()), token);

  // Fractions of a second are cut when written.
  SignInToken fractional = bare;
  // 10:20:30.750 is written as 10:20:30, so a token read back can expire slightly sooner than the
  // one stored, but not later.
  fractional.expiry = expiry + 750ms;
  EXPECT_EQ(SignInToken::fromStored(fractional.stored())->expiry, expiry);

  EXPECT_EQ(SignInToken::fromStored(R"({"issuer":"i","expiry":"2026-03-01T10:20:30Z","client_id":"c",)"
                                    R"("access_token":"a","refresh_token":null})")
                ->refreshToken,
            std::nullopt);
  // In turn: no client_id, an expiry that is no time, an id_token that is a number, an array, text
  // that is no JSON, and nothing at all. A wrongly typed optional member refuses the whole token
  // here, though a null one is accepted above.
  for (const char* bad :
       {R"({"issuer":"i","expiry":"2026-03-01T10:20:30Z","access_token":"a"})",
        R"({"issuer":"i","expiry":"yesterday","client_id":"c","access_token":"a"})",
        R"({"issuer":"i","expiry":"2026-03-01T10:20:30Z","client_id":"c","access_token":"a","id_token":7})",
        R"(["issuer"])", "not json", ""}) {
    EXPECT_FALSE(SignInToken::fromStored(bad)) << bad;
  }
}

TEST(SignInError, DescriptionsAreTheShownTexts) {
  const std::pair<SignInError, const char*> cases[] = {
      {SignInError::discovery("HTTP 503"), "cannot read the sign-in server settings: HTTP 503"},
      {SignInError::deviceStart("HTTP 400"), "device login could not start: HTTP 400"},
      {SignInError::failed("slow"), "sign-in failed: slow"},
      {SignInError::notSignedIn(), "not signed in \xE2\x80\x94 sign in again"},
      {SignInError::noDeviceLogin(), "the sign-in server does not offer device login"},
      {SignInError::codeExpired(), "the login code expired \xE2\x80\x94 sign in again"},
      {SignInError::denied(), "sign-in was denied"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.describe(), text);
  // A cancellation can arrive as its own type or wrapped as a transport failure of kind canceled.
  // Both must count, while a timeout, which has the same wrapping, must not.
  EXPECT_TRUE(SignInFailure(Cancellation{}).isCancellation());
  EXPECT_TRUE(
      SignInFailure(ModelError(TransportFailure{TransportFailure::Kind::canceled, 42, "cancelled"})).isCancellation());
  EXPECT_FALSE(SignInFailure(ModelError(TransportFailure{TransportFailure::Kind::timeout, 28, "t"})).isCancellation());
}

TEST(OIDCClient, ScopesAndFreshness) {
  auto clock = std::make_shared<ManualClock>();
  auto client = [&](std::optional<std::string> scopes) {
    SignInServer server = kServer;
    server.scopes = std::move(scopes);
    // The second argument is null, so this client can only be used for calls that do without it,
    // as scopes and isFresh do here.
    return OIDCClient(server, nullptr, clock);
  };
  OIDCDiscovery offline, plain;
  offline.scopesSupported = {"openid", "offline_access"};
  // This entry merely begins with offline_access. It must not count as support, so entries are
  // compared whole and not by prefix or substring.
  plain.scopesSupported = {"openid", "offline_access_x"};
  EXPECT_EQ(client(std::nullopt).scopes(offline), "openid profile email offline_access");
  EXPECT_EQ(client(std::nullopt).scopes(plain), "openid profile email");
  // Empty configured scopes act as unset and give the default list.
  EXPECT_EQ(client("").scopes(offline), "openid profile email offline_access");
  // Configured scopes replace the default list entirely; offline_access is not added even though
  // the server supports it.
  EXPECT_EQ(client("openid").scopes(offline), "openid");

  const OIDCClient oidc = client(std::nullopt);
  auto token = [&](std::string access, std::chrono::seconds left) {
    return SignInToken{"i", "c", std::move(access), std::nullopt, clock->now() + left, std::nullopt};
  };
  // More than 30 seconds must be left: 31 passes and exactly 30 does not.
  EXPECT_TRUE(oidc.isFresh(token("at", 31s)));
  EXPECT_FALSE(oidc.isFresh(token("at", 30s)));
  // An empty access token is never fresh, however much time it has left.
  EXPECT_FALSE(oidc.isFresh(token("", 3600s)));
}

TEST(OIDCDiscoveryRead, EndpointsScopesAndIssuer) {
  // Members without the braces, so that a case can put others before or after them; read() adds
  // the braces.
  const std::string endpoints =
      R"("device_authorization_endpoint":"https://login.example.test/device","token_endpoint":"https://login.example.test/token")";
  auto read = [&](std::string_view members, const SignInServer& server = kServer) {
    return OIDCDiscovery::read(object("{" + std::string(members) + "}"), server);
  };

  auto full =
      read(endpoints +
           R"(,"issuer":"https://login.example.test/realms/quv","scopes_supported":["openid",5,"offline_access"],)"
           R"("revocation_endpoint":"https://login.example.test/revoke","end_session_endpoint":"")");
  ASSERT_TRUE(full) << full.error().describe();
  EXPECT_EQ(full->deviceEndpoint, "https://login.example.test/device");
  EXPECT_EQ(full->tokenEndpoint, "https://login.example.test/token");
  // The number 5 in the list is skipped and the texts around it keep their order.
  EXPECT_EQ(full->scopesSupported, (std::vector<std::string>{"openid", "offline_access"}));
  EXPECT_EQ(full->revocationEndpoint, "https://login.example.test/revoke");
  // An empty address for an optional endpoint counts as no endpoint, which ending a session
  // reports as end_session_no_endpoint.
  EXPECT_EQ(full->endSessionEndpoint, std::nullopt);

  // Without an issuer text the configured one stands; with one, one trailing slash on either side is
  // the same issuer and the answer's own text is kept.
  EXPECT_EQ(read(endpoints)->issuer, kServer.issuer);
  // An issuer that is not text is treated as missing, not as a mismatch.
  EXPECT_EQ(read(endpoints + R"(,"issuer":7)")->issuer, kServer.issuer);
  EXPECT_EQ(read(endpoints + R"(,"issuer":"https://login.example.test/realms/quv/")")->issuer,
            "https://login.example.test/realms/quv/");
  // Here the extra slash is on the configured side, and the result still carries the answer's text
  // without it.
  SignInServer slashed = kServer;
  slashed.issuer += "/";
  EXPECT_EQ(read(endpoints + R"(,"issuer":"https://login.example.test/realms/quv")", slashed)->issuer,
            "https://login.example.test/realms/quv");

  // The first three have good endpoints, so only the issuer can refuse them. One slash is forgiven
  // but not two, and a shorter path is another issuer. The others give no issuer and fail on an
  // endpoint that is missing, not text, relative, or plain HTTP to another machine; all of these
  // report the same error.
  const std::pair<std::string, SignInError> refused[] = {
      {R"("issuer":"https://evil.example.test/realms/quv",)" + endpoints, SignInError::discovery("issuer mismatch")},
      {R"("issuer":"https://login.example.test/realms/quv//",)" + endpoints, SignInError::discovery("issuer mismatch")},
      {R"("issuer":"https://login.example.test/realms",)" + endpoints, SignInError::discovery("issuer mismatch")},
      {R"("token_endpoint":"https://login.example.test/token")", SignInError::noDeviceLogin()},
      {R"("device_authorization_endpoint":"https://login.example.test/device","token_endpoint":5)",
       SignInError::noDeviceLogin()},
      {R"("device_authorization_endpoint":"http://login.example.test/device","token_endpoint":"https://login.example.test/token")",
       SignInError::noDeviceLogin()},
      {R"("device_authorization_endpoint":"https://login.example.test/device","token_endpoint":"http://10.0.0.1/token")",
       SignInError::noDeviceLogin()},
      {R"("device_authorization_endpoint":"/device","token_endpoint":"https://login.example.test/token")",
       SignInError::noDeviceLogin()},
      {"", SignInError::noDeviceLogin()},
  };
  for (const auto& [members, error] : refused) EXPECT_EQ(read(members), std::unexpected(error)) << members;
}

TEST(OIDCAddress, HTTPSOrPlainHTTPOnThisMachine) {
  const std::pair<const char*, bool> cases[] = {
      {"https://login.example.test", true},   {"HTTPS://login.example.test/x", true},
      {"http://127.0.0.1:8080/token", true},  {"http://127.9.9.9/token", true},
      {"http://[::1]:9000/token", true},      {"http://localhost:9000/token", true},
      {"http://LOCALHOST/token", true},       {"http://login.example.test", false},
      {"http://128.0.0.1/token", false},      {"http://[::2]/token", false},
      {"http://localhost.evil.test/", false}, {"http://127.0.0.1.evil.test/", false},
      {"ftp://127.0.0.1/token", false},       {"javascript:alert(1)", false},
      {"login.example.test", false},          {"", false},
  };
  for (const auto& [address, secure] : cases) EXPECT_EQ(oidc_address::isSecure(address), secure) << address;
}

TEST(DeviceAuthorizationRead, RequiredMembersAndNumbers) {
  const std::string base =
      R"("device_code":"dc","user_code":"WDJB-MJHT","verification_uri":"https://login.test/device")";
  auto read = [](std::string_view members) {
    return DeviceAuthorization::read(object("{" + std::string(members) + "}"));
  };

  auto full =
      read(base + R"(,"verification_uri_complete":"https://login.test/device?c=1","expires_in":900,"interval":7)");
  ASSERT_TRUE(full);
  EXPECT_EQ(*full, (DeviceAuthorization{"dc", "WDJB-MJHT", "https://login.test/device", "https://login.test/device?c=1",
                                        900, 7}));
  // The raw string needs the x delimiter because alert(1) followed by a quote would otherwise end
  // it.
  auto odd = read(base + R"x(,"verification_uri_complete":"javascript:alert(1)","expires_in":900.5,"interval":"5")x");
  ASSERT_TRUE(odd);
  // A link that cannot be opened as a web address is dropped without refusing the answer, since
  // the plain verification_uri is still there.
  EXPECT_EQ(odd->verificationURIComplete, std::nullopt);
  // Zero stands for no usable number: the fraction 900.5 is not rounded, and the text "5" below is
  // not converted.
  EXPECT_EQ(odd->expiresIn, 0);
  EXPECT_EQ(odd->interval, 0);
  // 1e30 is whole but far too large for an integer, so it too becomes zero and is not converted
  // out of range.
  EXPECT_EQ(read(base + R"(,"expires_in":1e30)")->expiresIn, 0);
  // An empty user_code is accepted although the member must be text, and plain HTTP is allowed for
  // an address on this machine.
  EXPECT_TRUE(read(R"("device_code":"dc","user_code":"","verification_uri":"http://127.0.0.1/d")"));

  // An empty device_code is refused, unlike an empty user_code. The bad addresses refuse the
  // answer here because verification_uri is required, whereas the complete form was only dropped.
  for (const char* bad :
       {R"("device_code":"","user_code":"U","verification_uri":"https://login.test/device")",
        R"("user_code":"U","verification_uri":"https://login.test/device")",
        R"("device_code":"dc","user_code":5,"verification_uri":"https://login.test/device")",
        R"("device_code":"dc","user_code":"U")",
        R"x("device_code":"dc","user_code":"U","verification_uri":"javascript:alert(document.cookie)")x",
        R"("device_code":"dc","user_code":"U","verification_uri":"file:///etc/passwd")",
        R"("device_code":"dc","user_code":"U","verification_uri":"device")"}) {
    EXPECT_EQ(read(bad), std::nullopt) << bad;
  }
}

TEST(TokenAnswerRead, ErrorsTokensAndLifetimes) {
  const WallTime now = *isotime::parse("2026-05-01T00:00:00Z");
  auto read = [&](int status, std::optional<std::string_view> body) {
    std::optional<JSONObject> answer;
    // No body leaves the answer unset, which the reader treats differently from an object without
    // a token.
    if (body) answer = object(*body);
    return TokenAnswer::read(status, answer, "https://i.test", "quv-desktop", now);
  };
  auto code = [&](int status, std::string_view body) {
    auto answer = read(status, body);
    // Gives the same mark for a refused answer and for one that holds a token, so each comparison
    // below also proves that an error was read.
    return answer && answer->error() ? *answer->error() : std::string("(none)");
  };
  EXPECT_EQ(code(400, R"({"error":"authorization_pending"})"), "authorization_pending");
  // An error wins over a token in the same answer, and it counts even with status 200.
  EXPECT_EQ(code(200, R"({"error":"authorization_pending","access_token":"at"})"), "authorization_pending");
  // A code with capitals and spaces is replaced by the plain word "error", so the server's free
  // text does not pass through as a code.
  EXPECT_EQ(code(400, R"({"error":"The Code Was Wrong"})"), "error");
  EXPECT_EQ(code(400, R"({"error":"x","error_description":"ignored"})"), "x");

  auto lifetime = [&](std::string_view extra) {
    auto answer = read(200, R"({"access_token":"at")" + std::string(extra) + "}");
    // Minus one nanosecond marks an answer without a token. It equals no expected lifetime and
    // also fails the greater-than check below.
    return answer && answer->token() ? answer->token()->expiry - now : std::chrono::nanoseconds(-1);
  };
  EXPECT_EQ(lifetime(R"(,"expires_in":3600)"), 3600s);
  for (const char* none :
       {"", R"(,"expires_in":0)", R"(,"expires_in":-5)", R"(,"expires_in":"3600")", R"(,"expires_in":1.5)"}) {
    // A lifetime that is missing, zero, negative, text or a fraction falls back to five minutes.
    EXPECT_EQ(lifetime(none), 300s) << none;
  }
  // A lifetime beyond any real one is capped rather than wrapping the clock.
  EXPECT_GT(lifetime(R"(,"expires_in":9000000000000000000)"), std::chrono::hours(24 * 365 * 50));

  auto token = read(200, R"({"access_token":"at","refresh_token":"","id_token":"idt","expires_in":60})");
  ASSERT_TRUE(token && token->token());
  // The empty refresh_token becomes no refresh token, so nothing later mistakes it for one that
  // can be used. The issuer and client are those passed to read(), as the answer names neither.
  EXPECT_EQ(*token->token(), (SignInToken{"https://i.test", "quv-desktop", "at", std::nullopt, now + 60s, "idt"}));

  EXPECT_EQ(read(200, R"({"access_token":""})"),
            std::unexpected(SignInError::failed("token endpoint answered HTTP 200 without a token")));
  // A token counts only with a success status, so this one is ignored, though an error code is
  // accepted with either status.
  EXPECT_EQ(read(400, R"({"access_token":"at"})"),
            std::unexpected(SignInError::failed("token endpoint answered HTTP 400 without a token")));
  // An empty error is no error code, so the answer is refused as having neither a code nor a
  // token.
  EXPECT_EQ(read(400, R"({"error":""})"),
            std::unexpected(SignInError::failed("token endpoint answered HTTP 400 without a token")));
  // Without a JSON object the text stops at the status, which sets it apart from an object that
  // lacked a token.
  EXPECT_EQ(read(502, std::nullopt), std::unexpected(SignInError::failed("token endpoint answered HTTP 502")));
}

}  // namespace
}  // namespace quv
