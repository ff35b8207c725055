// What a sign-in server answers: its discovery document (OIDCDiscovery), a device authorization
// (DeviceAuthorization) and a token endpoint answer (TokenAnswer), read from the answers' JSON objects, with the
// address rules that keep device codes and tokens off plain HTTP.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/account/sign_in_error.h"
#include "engine/account/sign_in_server.h"
#include "engine/account/sign_in_token.h"
#include "engine/base/clock.h"
#include "engine/json/json_value.h"

namespace quv {

struct OIDCDiscovery {
  std::string issuer;  // the answer's "issuer", or the configured issuer's text when it gives none
  std::string deviceEndpoint;
  std::string tokenEndpoint;
  std::vector<std::string> scopesSupported;
  std::optional<std::string> revocationEndpoint;
  std::optional<std::string> endSessionEndpoint;
  bool operator==(const OIDCDiscovery&) const = default;

  // Reads a discovery answer for `server`. An "issuer" text must name the configured issuer (one trailing
  // "/" ignored on either side), else discovery("issuer mismatch"); the device and token endpoints must be
  // absolute https addresses (http only on a loopback host), else noDeviceLogin.
  static std::expected<OIDCDiscovery, SignInError> read(const JSONObject& answer, const SignInServer& server);
};

struct DeviceAuthorization {
  std::string deviceCode;  // never shown
  std::string userCode;
  std::string verificationURI;
  std::optional<std::string> verificationURIComplete;
  std::int64_t expiresIn = 0;  // seconds; 0 when the answer gives no whole number
  std::int64_t interval = 0;   // seconds; 0 when the answer gives no whole number
  bool operator==(const DeviceAuthorization&) const = default;

  // Nothing when "device_code" is not a non-empty text, "user_code" not a text or "verification_uri" not
  // an http(s) address. A "verification_uri_complete" of any other kind is left out.
  static std::optional<DeviceAuthorization> read(const JSONObject& answer);
};

// One answer of the token endpoint that is not a failure: issued tokens, or an OAuth error code.
struct TokenAnswer {
  std::variant<SignInToken, std::string> value;

  const SignInToken* token() const { return std::get_if<SignInToken>(&value); }
  const std::string* error() const { return std::get_if<std::string>(&value); }
  bool operator==(const TokenAnswer&) const = default;

  // Reads a token endpoint answer (`answer` nothing when the body is no JSON object). A non-empty
  // "error" text wins whatever the status, as its code when it is one and as "error" otherwise; then a
  // 2xx answer with a non-empty "access_token" gives a token for `issuer` and `clientID` that expires
  // "expires_in" seconds (when above 0, else 300) after `now`. Anything else fails with failed(…).
  static std::expected<TokenAnswer, SignInError> read(int status, const std::optional<JSONObject>& answer,
                                                      std::string_view issuer, std::string_view clientID, WallTime now);
};

namespace oidc_address {

// An absolute https URL, or an http one whose host is on this machine (127.0.0.0/8, ::1, localhost).
bool isSecure(std::string_view url);
// An absolute URL whose scheme is http or https.
bool isWeb(std::string_view url);

}  // namespace oidc_address

}  // namespace quv
