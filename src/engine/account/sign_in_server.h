// One configured sign-in server (an OIDC provider) with the address of the account service that goes
// with it. Built-in servers come from the build settings, an organisation's from its key file.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "engine/json/decode_error.h"
#include "engine/json/json_value.h"

namespace quv {

struct SignInServer {
  std::string id;      // names the stored token and session of this server
  std::string name;    // shown to the user
  std::string issuer;  // the OIDC issuer, an absolute http(s) address
  std::string clientID;
  std::string apiURL;                 // base address of the account service, an absolute http(s) address
  std::optional<std::string> scopes;  // asked for instead of the automatic choice
  bool operator==(const SignInServer&) const = default;

  // {"id", "name", "issuer", "clientID", "apiURL", "scopes" when present}.
  JSONValue json() const;
  // The five texts are required and both addresses must be absolute URLs; "scopes" is optional.
  static std::expected<SignInServer, DecodeError> fromJSON(const JSONValue& value);
};

}  // namespace quv
