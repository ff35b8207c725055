/*
 * Turns the JSON answers of a sign-in server into checked values. Small readers fetch single
 * members and treat a missing one like one of the wrong type; the read functions build on them and
 * add the address rules. The device and token endpoints are judged once, while the discovery
 * document is read, and later requests take them from the result. Nothing is kept between calls.
 */
#include "engine/account/oidc_answers.h"

#include "engine/net/http_helpers.h"
#include "engine/net/private_address.h"
#include "engine/net/strict_url.h"

namespace quv {

namespace {

// Takes off one slash at most: "x/" gives "x", but "x//" gives "x/" and so does not match "x".
std::string_view withoutOneSlash(std::string_view text) {
  if (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

std::optional<std::string> text(const JSONObject& answer, std::string_view key) {
  auto it = answer.find(key);
  return it == answer.end() ? std::nullopt : it->second.stringValue();
}

// An empty text counts as missing, so callers need only one test.
std::optional<std::string> nonEmptyText(const JSONObject& answer, std::string_view key) {
  auto value = text(answer, key);
  return value && !value->empty() ? value : std::nullopt;
}

std::optional<std::int64_t> whole(const JSONObject& answer, std::string_view key) {
  auto it = answer.find(key);
  return it == answer.end() ? std::nullopt : it->second.intValue();
}

// The member as a non-empty text that is an absolute URL.
std::optional<std::string> address(const JSONObject& answer, std::string_view key) {
  auto value = nonEmptyText(answer, key);
  return value && strict_url::parse(*value) ? value : std::nullopt;
}

}  // namespace

namespace oidc_address {

// The scheme and host come from the parsed URL, not from a prefix of the text; a text that does
// not parse is refused.
bool isSecure(std::string_view text) {
  auto parts = strict_url::parse(text);
  if (!parts) return false;
  return parts->scheme == "https" || (parts->scheme == "http" && private_address::isLoopback(parts->host));
}

bool isWeb(std::string_view text) { return strict_url::isHTTP(text); }

}  // namespace oidc_address

std::expected<OIDCDiscovery, SignInError> OIDCDiscovery::read(const JSONObject& answer, const SignInServer& server) {
  OIDCDiscovery discovery;
  // An answer without an "issuer" text is accepted, and the configured issuer stands in for it.
  if (auto issuer = text(answer, "issuer")) {
    // The document must describe the issuer it was fetched from, or its endpoints could send the flow
    // and its tokens to someone else.
    if (withoutOneSlash(*issuer) != withoutOneSlash(server.issuer)) {
      return std::unexpected(SignInError::discovery("issuer mismatch"));
    }
    // The answer's own spelling is kept, trailing slash included. tokenRequest stamps this text on
    // the tokens, so it can differ from server.issuer by that one slash.
    discovery.issuer = std::move(*issuer);
  } else {
    discovery.issuer = server.issuer;
  }
  auto device = address(answer, "device_authorization_endpoint");
  auto token = address(answer, "token_endpoint");
  // A missing endpoint, one that is no absolute URL and a plain http one on another host all end
  // in the same error, since the device sign-in needs both.
  if (!device || !token || !oidc_address::isSecure(*device) || !oidc_address::isSecure(*token)) {
    return std::unexpected(SignInError::noDeviceLogin());
  }
  discovery.deviceEndpoint = std::move(*device);
  discovery.tokenEndpoint = std::move(*token);
  // The list is optional and entries that are not texts are skipped. When it stays empty,
  // OIDCClient::scopes does not ask for "offline_access".
  if (auto it = answer.find("scopes_supported"); it != answer.end()) {
    if (const JSONArray* scopes = it->second.asArray()) {
      for (const JSONValue& scope : *scopes) {
        if (const std::string* text = scope.asString()) discovery.scopesSupported.push_back(*text);
      }
    }
  }
  // These two are only needed to sign out, so a bad one is dropped instead of failing the
  // discovery. The scheme is not judged here; serverCall refuses whatever is not https.
  discovery.revocationEndpoint = address(answer, "revocation_endpoint");
  discovery.endSessionEndpoint = address(answer, "end_session_endpoint");
  return discovery;
}

std::optional<DeviceAuthorization> DeviceAuthorization::read(const JSONObject& answer) {
  auto deviceCode = text(answer, "device_code");
  auto userCode = text(answer, "user_code");
  auto verification = text(answer, "verification_uri");
  // The app opens the verification address, so it must be a web page.
  if (!deviceCode || deviceCode->empty() || !userCode || !verification || !oidc_address::isWeb(*verification)) {
    return std::nullopt;
  }
  DeviceAuthorization authorization{std::move(*deviceCode), std::move(*userCode), std::move(*verification)};
  auto complete = text(answer, "verification_uri_complete");
  if (complete && oidc_address::isWeb(*complete)) authorization.verificationURIComplete = std::move(*complete);
  // 0 stands for "not given": waitForToken then uses its own lifetime of 600 seconds and its
  // default interval.
  authorization.expiresIn = whole(answer, "expires_in").value_or(0);
  authorization.interval = whole(answer, "interval").value_or(0);
  return authorization;
}

// Tells three outcomes apart in a fixed order: no JSON object, an error code, a token. The error
// must be looked at before the status, because OAuth servers send codes such as
// "authorization_pending" with HTTP 400, and the polling has to see them.
std::expected<TokenAnswer, SignInError> TokenAnswer::read(int status, const std::optional<JSONObject>& answer,
                                                          std::string_view issuer, std::string_view clientID,
                                                          WallTime now) {
  const std::string statusText = "token endpoint answered HTTP " + std::to_string(status);
  if (!answer) return std::unexpected(SignInError::failed(statusText));
  if (auto it = answer->find("error");
      it != answer->end() && it->second.isString() && !it->second.asString()->empty()) {
    // Only a short code is acted on (or shown); prose is never passed on.
    return TokenAnswer{http::code(&it->second).value_or("error")};
  }
  auto access = nonEmptyText(*answer, "access_token");
  if (status < 200 || status > 299 || !access)
    return std::unexpected(SignInError::failed(statusText + " without a token"));
  // With "expires_in" 3600 the token expires an hour after `now`; a missing, zero or negative
  // value gives 300 seconds, which isFresh accepts for a little under 270 because of its margin.
  const std::int64_t lifetime = whole(*answer, "expires_in").value_or(0);
  SignInToken token{std::string(issuer),
                    std::string(clientID),
                    std::move(*access),
                    nonEmptyText(*answer, "refresh_token"),
                    now + durationFromSeconds(lifetime > 0 ? static_cast<double>(lifetime) : 300.0),
                    nonEmptyText(*answer, "id_token")};
  return TokenAnswer{std::move(token)};
}

}  // namespace quv
