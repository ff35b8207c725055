// The signed-in account's session as the model side sees it: the model endpoints the account may use
// (QuvEndpoint), who the user is (QuvUserProfile), and the session itself (QuvSession), with the JSON
// form in which the account keeps a session.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/clock.h"
#include "engine/json/decode_error.h"
#include "engine/json/json_value.h"

namespace quv {

struct QuvEndpoint {
  std::string provider;                     // as the service names it, e.g. "anthropic", "ollama", "openai"
  std::optional<std::string> protocolName;  // "protocol": the wire protocol the service names
  std::string baseURL;                      // as text, not validated
  std::string apiKey;
  std::vector<std::string> models;  // the model names the endpoint offers; may be empty

  // The protocol name when present and not empty; else "anthropic" or "ollama" for those providers
  // (compared exactly) and "openai" for every other.
  std::string wireProtocol() const;

  // {"provider", "models", "protocol" when present, "base_url", "api_key"}.
  JSONValue json() const;
  // "models" may be missing (no models); "protocol" is optional; the rest are required strings.
  static std::expected<QuvEndpoint, DecodeError> fromJSON(const JSONValue& value);

  friend bool operator==(const QuvEndpoint&, const QuvEndpoint&) = default;
};

struct QuvUserProfile {
  std::optional<std::string> username;
  std::optional<std::string> displayName;
  std::optional<std::string> email;
  std::optional<std::string> familyName;
  std::optional<std::string> givenName;

  // The first of email and user name, trimmed of spaces and tabs, that is not empty.
  std::optional<std::string> account() const;
  // "Name (account)", the account alone when the two are equal or there is no name, else the name.
  std::optional<std::string> shownName() const;

  // Keys "username", "email", "display_name", "family_name", "given_name", each only when present.
  JSONValue json() const;
  static std::expected<QuvUserProfile, DecodeError> fromJSON(const JSONValue& value);

  friend bool operator==(const QuvUserProfile&, const QuvUserProfile&) = default;
};

struct QuvSession {
  std::string apiURL;               // the account service address the session came from
  std::string issuer;               // of the sign-in token that was used
  std::string clientID;             // the sign-in server's client id
  std::optional<std::string> user;  // the name the account is shown under
  std::optional<QuvUserProfile> profile;
  std::vector<QuvEndpoint> endpoints;  // at least one, in the service's order
  std::optional<std::string> defaultModel;
  WallTime issuedAt;   // when this client read the answer, by its own clock
  WallTime expiresAt;  // when the endpoints' keys stop being valid

  // The session is replaced once a quarter of its lifetime, at most an hour, is left (an hour when its
  // lifetime is not positive): fresh while `now` plus that margin is before `expiresAt`.
  bool isFresh(WallTime now) const;
  // The key of the first endpoint whose base URL text is exactly `baseURL`.
  std::optional<std::string> key(std::string_view baseURL) const;

  // Keys "issuer", "user", "profile", "endpoints", "api_url", "client_id", "default_model", "issued_at",
  // "expires_at"; optional ones only when present, dates as ISO-8601 text in UTC.
  JSONValue json() const;
  static std::expected<QuvSession, DecodeError> fromJSON(const JSONValue& value);

  friend bool operator==(const QuvSession&, const QuvSession&) = default;
};

}  // namespace quv
