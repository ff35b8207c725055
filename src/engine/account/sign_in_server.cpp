#include "engine/account/sign_in_server.h"

#include "engine/json/json_members.h"
#include "engine/net/strict_url.h"

namespace quv {

JSONValue SignInServer::json() const {
  JSONObject out{{"id", id}, {"name", name}, {"issuer", issuer}, {"clientID", clientID}, {"apiURL", apiURL}};
  if (scopes) out.emplace("scopes", *scopes);
  return out;
}

std::expected<SignInServer, DecodeError> SignInServer::fromJSON(const JSONValue& value) {
  const JSONObject* object = value.asObject();
  if (!object) return std::unexpected(DecodeError::wrongKind("", "an object"));
  const json_members::Reader reader(*object);
  SignInServer server;
  for (auto [key, field] :
       {std::pair{"id", &server.id}, std::pair{"name", &server.name}, std::pair{"issuer", &server.issuer},
        std::pair{"clientID", &server.clientID}, std::pair{"apiURL", &server.apiURL}}) {
    auto text = reader.requiredString(key);
    if (!text) return std::unexpected(text.error());
    *field = std::move(*text);
  }
  for (auto [key, address] : {std::pair{"issuer", &server.issuer}, std::pair{"apiURL", &server.apiURL}}) {
    if (!strict_url::parse(*address)) {
      return std::unexpected(DecodeError::corrupted(key, "\"" + std::string(key) + "\" is not an absolute URL"));
    }
  }
  auto scopes = reader.optionalString("scopes");
  if (!scopes) return std::unexpected(scopes.error());
  server.scopes = std::move(*scopes);
  return server;
}

}  // namespace quv
