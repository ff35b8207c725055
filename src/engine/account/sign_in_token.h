// The tokens a sign-in yields, in the form in which the account and the client sign-ins keep them as a
// secret. Only the secret store ever holds the stored form; nothing writes it anywhere else.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/clock.h"
#include "engine/json/decode_error.h"

namespace quv {

struct SignInToken {
  std::string issuer;  // the discovery's issuer text when the token was obtained
  std::string clientID;
  std::string accessToken;
  std::optional<std::string> refreshToken;
  WallTime expiry;                     // when the access token stops being usable
  std::optional<std::string> idToken;  // sent back as the hint when the server session ends
  bool operator==(const SignInToken&) const = default;

  // One JSON object with the keys "issuer", "expiry" (ISO-8601 in UTC, whole seconds), "id_token",
  // "client_id", "access_token" and "refresh_token", in this order; the two optional ones only when present.
  std::string stored() const;
  // The four other keys are required; a missing or null optional key reads as absent.
  static std::expected<SignInToken, DecodeError> fromStored(std::string_view bytes);
};

}  // namespace quv
