/*
 * Converts the account session, its endpoints and its user profile to and from JSON, and answers
 * questions about them such as protocol, shown name, key and freshness. Decoding is nested: the
 * session's fromJSON calls those of the endpoint and profile, and the first error at any level
 * ends the reading, so no half-filled value is returned. The json methods write the same member
 * names that the fromJSON methods read, so the two sides must change together.
 */
#include "engine/providers/quv_session.h"

#include <algorithm>
#include <chrono>

#include "engine/base/isotime.h"
#include "engine/base/text.h"
#include "engine/json/json_members.h"

namespace quv {

namespace {

using json_members::present;

std::unexpected<DecodeError> notAnObject() { return std::unexpected(DecodeError::wrongKind("", "an object")); }

using Required = std::pair<const char*, std::string*>;
using Optional = std::pair<const char*, std::optional<std::string>*>;

// Reads each listed member into its field; the first that fails gives the error.
std::optional<DecodeError> readStrings(const JSONObject& object, std::initializer_list<Required> required,
                                       std::initializer_list<Optional> optional = {}) {
  // Required members are read before optional ones, in list order, which decides the error
  // reported when several are bad. Fields read before a failure are already overwritten, so
  // callers must discard the object on error.
  for (auto [key, field] : required) {
    auto text = json_members::Reader(object).requiredString(key);
    if (!text) return text.error();
    *field = std::move(*text);
  }
  for (auto [key, field] : optional) {
    auto text = json_members::Reader(object).optionalString(key);
    if (!text) return text.error();
    *field = std::move(*text);
  }
  return std::nullopt;
}

void putOptional(JSONObject& out, std::string_view key, const std::optional<std::string>& value) {
  // An absent value leaves the key out instead of writing null; a present but empty string is
  // still written.
  if (value) out.emplace(std::string(key), *value);
}

}  // namespace

std::string QuvEndpoint::wireProtocol() const {
  // A stated protocol overrides the provider: provider "anthropic" with protocol "openai" gives
  // "openai". An empty one counts as absent.
  if (protocolName && !protocolName->empty()) return *protocolName;
  if (provider == "anthropic") return "anthropic";
  if (provider == "ollama") return "ollama";
  return "openai";
}

JSONValue QuvEndpoint::json() const {
  JSONArray names(models.begin(), models.end());
  // The API key is written with the rest, which is what lets a session read back from JSON still
  // answer key().
  JSONObject out{{"provider", provider}, {"models", std::move(names)}, {"base_url", baseURL}, {"api_key", apiKey}};
  putOptional(out, "protocol", protocolName);
  return out;
}

std::expected<QuvEndpoint, DecodeError> QuvEndpoint::fromJSON(const JSONValue& value) {
  const JSONObject* object = value.asObject();
  if (!object) return notAnObject();
  QuvEndpoint endpoint;
  if (auto error = readStrings(
          *object, {{"provider", &endpoint.provider}, {"base_url", &endpoint.baseURL}, {"api_key", &endpoint.apiKey}},
          {{"protocol", &endpoint.protocolName}})) {
    return std::unexpected(*error);
  }
  // Without this member the list stays empty, and an empty list is one of the conditions under
  // which quv_models::asksServer has the server asked.
  if (const JSONValue* models = present(*object, "models")) {
    const JSONArray* names = models->asArray();
    if (!names) return std::unexpected(DecodeError::wrongKind("models", "an array"));
    for (const JSONValue& name : *names) {
      const std::string* text = name.asString();
      // One element that is no string fails the whole endpoint, unlike quv_models::listed, which
      // skips elements it cannot read.
      if (!text) return std::unexpected(DecodeError::wrongKind("models", "an array of strings"));
      endpoint.models.push_back(*text);
    }
  }
  return endpoint;
}

std::optional<std::string> QuvUserProfile::account() const {
  // A blank email falls through to the user name: email "  " with user name "dev" gives "dev".
  for (const auto* name : {&email, &username}) {
    if (!*name) continue;
    auto trimmed = text::trim(**name, text::TrimSet::spaceSeparators);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::nullopt;
}

std::optional<std::string> QuvUserProfile::shownName() const {
  const std::string name(displayName ? text::trim(*displayName, text::TrimSet::spaceSeparators) : "");
  auto shown = account();
  // The display name "Dev Team" with account "dev" gives "Dev Team (dev)". The comparison is
  // exact, so "Dev" with "dev" also shows both.
  if (shown && !name.empty() && name != *shown) return name + " (" + *shown + ")";
  if (shown) return shown;
  if (!name.empty()) return name;
  return std::nullopt;
}

JSONValue QuvUserProfile::json() const {
  JSONObject out;
  putOptional(out, "username", username);
  putOptional(out, "email", email);
  putOptional(out, "display_name", displayName);
  putOptional(out, "family_name", familyName);
  putOptional(out, "given_name", givenName);
  return out;
}

std::expected<QuvUserProfile, DecodeError> QuvUserProfile::fromJSON(const JSONValue& value) {
  const JSONObject* object = value.asObject();
  if (!object) return notAnObject();
  QuvUserProfile profile;
  // There are no required members, so an empty object decodes to an empty profile.
  if (auto error = readStrings(*object, {},
                               {{"username", &profile.username},
                                {"email", &profile.email},
                                {"display_name", &profile.displayName},
                                {"family_name", &profile.familyName},
                                {"given_name", &profile.givenName}})) {
    return std::unexpected(*error);
  }
  return profile;
}

bool QuvSession::isFresh(WallTime now) const {
  using Seconds = std::chrono::duration<double>;
  constexpr Seconds hour{3600};
  const Seconds lifetime = expiresAt - issuedAt;
  // A lifetime of 2 hours gives a margin of 30 minutes, so the session is fresh for 90 minutes.
  // One of 8 hours would give 2 hours but is capped at 1, leaving 7. The cap takes effect above 4
  // hours.
  const Seconds margin = lifetime > Seconds::zero() ? std::min(lifetime / 4, hour) : hour;
  // The margin is in floating-point seconds and must be cast to the clock's own duration before it
  // is added. The comparison is strict: with exactly the margin left, the session is no longer
  // fresh.
  return now + std::chrono::duration_cast<WallTime::duration>(margin) < expiresAt;
}

std::optional<std::string> QuvSession::key(std::string_view baseURL) const {
  // The texts are compared as they stand, so a trailing slash on one side is enough to miss. A
  // match with an empty key returns an empty string, not nothing.
  auto it = std::ranges::find(endpoints, baseURL, &QuvEndpoint::baseURL);
  if (it == endpoints.end()) return std::nullopt;
  return it->apiKey;
}

JSONValue QuvSession::json() const {
  JSONArray list;
  for (const QuvEndpoint& endpoint : endpoints) list.push_back(endpoint.json());
  JSONObject out{{"issuer", issuer},
                 {"endpoints", std::move(list)},
                 {"api_url", apiURL},
                 {"client_id", clientID},
                 {"issued_at", isotime::formatSeconds(issuedAt)},
                 {"expires_at", isotime::formatSeconds(expiresAt)}};
  putOptional(out, "user", user);
  // The profile is an object with its own json method, so it cannot go through putOptional, which
  // takes strings.
  if (profile) out.emplace("profile", profile->json());
  putOptional(out, "default_model", defaultModel);
  return out;
}

std::expected<QuvSession, DecodeError> QuvSession::fromJSON(const JSONValue& value) {
  const JSONObject* object = value.asObject();
  if (!object) return notAnObject();
  QuvSession session;
  if (auto error = readStrings(
          *object, {{"issuer", &session.issuer}, {"api_url", &session.apiURL}, {"client_id", &session.clientID}},
          {{"user", &session.user}, {"default_model", &session.defaultModel}})) {
    return std::unexpected(*error);
  }
  // The profile may be missing, but one that cannot be read fails the whole session instead of
  // being dropped.
  if (const JSONValue* profile = present(*object, "profile")) {
    auto read = QuvUserProfile::fromJSON(*profile);
    if (!read) return std::unexpected(read.error());
    session.profile = std::move(*read);
  }
  const JSONValue* endpoints = present(*object, "endpoints");
  if (!endpoints) return std::unexpected(DecodeError::missing("endpoints"));
  const JSONArray* list = endpoints->asArray();
  if (!list) return std::unexpected(DecodeError::wrongKind("endpoints", "an array"));
  // A single unreadable endpoint also fails the session. Order is kept because key() returns the
  // first match.
  for (const JSONValue& element : *list) {
    auto endpoint = QuvEndpoint::fromJSON(element);
    if (!endpoint) return std::unexpected(endpoint.error());
    session.endpoints.push_back(std::move(*endpoint));
  }
  // Both dates are required, since isFresh derives the lifetime from the pair.
  auto issued = json_members::Reader(*object).requiredDate("issued_at");
  if (!issued) return std::unexpected(issued.error());
  session.issuedAt = *issued;
  auto expires = json_members::Reader(*object).requiredDate("expires_at");
  if (!expires) return std::unexpected(expires.error());
  session.expiresAt = *expires;
  return session;
}

}  // namespace quv
