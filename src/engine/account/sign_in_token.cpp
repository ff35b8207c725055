#include "engine/account/sign_in_token.h"

#include <utility>

#include "engine/base/isotime.h"
#include "engine/json/json_members.h"
#include "engine/json/json_value.h"

namespace quv {

std::string SignInToken::stored() const {
  // Written by hand to keep the keys in their documented order.
  std::string out = "{";
  auto member = [&out](std::string_view key, std::string_view value) {
    if (out.size() > 1) out += ',';
    appendJSONString(out, key);
    out += ':';
    appendJSONString(out, value);
  };
  member("issuer", issuer);
  member("expiry", isotime::formatSeconds(expiry));
  if (idToken) member("id_token", *idToken);
  member("client_id", clientID);
  member("access_token", accessToken);
  if (refreshToken) member("refresh_token", *refreshToken);
  out += '}';
  return out;
}

std::expected<SignInToken, DecodeError> SignInToken::fromStored(std::string_view bytes) {
  auto parsed = JSONValue::parse(bytes);
  if (!parsed) return std::unexpected(DecodeError::corrupted("", parsed.error().describe()));
  const JSONObject* object = parsed->asObject();
  if (!object) return std::unexpected(DecodeError::wrongKind("", "an object"));
  const json_members::Reader reader(*object);
  SignInToken token;
  for (auto [key, field] : {std::pair{"issuer", &token.issuer}, std::pair{"client_id", &token.clientID},
                            std::pair{"access_token", &token.accessToken}}) {
    auto text = reader.requiredString(key);
    if (!text) return std::unexpected(text.error());
    *field = std::move(*text);
  }
  auto date = reader.requiredDate("expiry");
  if (!date) return std::unexpected(date.error());
  token.expiry = *date;
  for (auto [key, field] : {std::pair{"refresh_token", &token.refreshToken}, std::pair{"id_token", &token.idToken}}) {
    auto text = reader.optionalString(key);
    if (!text) return std::unexpected(text.error());
    *field = std::move(*text);
  }
  return token;
}

}  // namespace quv
