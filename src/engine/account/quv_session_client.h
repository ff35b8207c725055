// QuvSessionClient: the one call of the account service that turns a sign-in token into an account
// session (the model endpoints the account may use, their keys and who the user is), and the rules by
// which its answer is read.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/account/quv_session_error.h"
#include "engine/account/sign_in_server.h"
#include "engine/account/sign_in_token.h"
#include "engine/base/clock.h"
#include "engine/json/json_value.h"
#include "engine/net/http_client.h"
#include "engine/providers/quv_session.h"

namespace quv {

class QuvSessionClient {
 public:
  // The client name sent with every request.
  static constexpr std::string_view client = "quv-mac";

  QuvSessionClient(SignInServer server, std::shared_ptr<const HTTPClient> http, std::string version, std::string device,
                   std::shared_ptr<Clock> clock = Clock::systemShared())
      : server(std::move(server)),
        http(std::move(http)),
        version(std::move(version)),
        device(std::move(device)),
        clock(std::move(clock)) {}

  const SignInServer server;
  const std::shared_ptr<const HTTPClient> http;
  const std::string version;
  const std::string device;
  const std::shared_ptr<Clock> clock;  // stamps issuedAt

  // Control characters made spaces, blanks trimmed ("mac" when nothing is left), at most 70 characters,
  // then " (quv-mac)".
  static std::string deviceName(std::string_view host);
  // This machine's host name as gethostname gives it; empty when it cannot be read.
  static std::string hostName();

  // POST <apiURL>/api/cli/session with the token as bearer. The service must be https (http only on this
  // machine), or nothing is sent.
  std::expected<QuvSession, QuvSessionError> create(const SignInToken& token, std::stop_token stop = {}) const;
  HTTPRequest request(const SignInToken& token) const;
  // The session an answer gives, or the error its status and body say.
  std::expected<QuvSession, QuvSessionError> read(const HTTPAnswer& answer, const SignInToken& token) const;

  // Who the user is, from the answer's "user" member and the ID token's name claims; nothing when
  // neither names a user name, a display name nor an email.
  static std::optional<QuvUserProfile> profile(const JSONValue* user, std::optional<std::string_view> idToken);
};

}  // namespace quv
