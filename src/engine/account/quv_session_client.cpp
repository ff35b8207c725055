/*
 * Builds the session request, sends it and reads the answer strictly or leniently by member.
 * create() checks the address, sends what request() builds and passes the answer to read(), which
 * maps a status outside 2xx to an error through refusal() and otherwise assembles the session from
 * endpoint() and profile(). A missing expiry or an incomplete endpoint makes the whole answer
 * invalid, while user details, model names and the default model may be absent. The client's
 * members are const, so calls share no changing state here.
 */
#include "engine/account/quv_session_client.h"

#include <unistd.h>

#include <charconv>
#include <climits>

#include "engine/account/oidc_answers.h"
#include "engine/account/person_name.h"
#include "engine/base/isotime.h"
#include "engine/base/text.h"
#include "engine/json/json_members.h"
#include "engine/net/http_helpers.h"

namespace quv {

namespace {

constexpr std::string_view deviceSuffix = " (quv-mac)";
// Counts the suffix too: its 10 characters leave 70 for the host's name.
constexpr std::size_t deviceLimit = 80;

// "Retry-After" as whole seconds: blanks trimmed, an optional sign and decimal digits; nothing otherwise.
std::optional<std::int64_t> retrySeconds(const std::optional<std::string>& header) {
  if (!header) return std::nullopt;
  std::string_view value = text::trim(*header, text::TrimSet::spaceSeparators);
  // from_chars takes a minus but no plus, so the plus is removed by hand. "+5" gives 5, and "+-5"
  // is refused here because from_chars would read the rest as -5.
  if (value.starts_with('+')) {
    value.remove_prefix(1);
    if (value.starts_with('-')) return std::nullopt;
  }
  std::int64_t seconds = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  // The number must fill the whole value: "120" gives 120, while "1.5", an HTTP date, an empty
  // value or one too large for 64 bits gives nothing.
  if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return seconds;
}

QuvSessionError refusal(int status, std::optional<std::string> code, const HTTPResponse& response) {
  using Kind = QuvSessionError::Kind;
  switch (status) {
    case 401:
      return QuvSessionError::of(Kind::notSignedIn);
    case 403:
      // An absent code compares unequal to both strings, so a 403 without a readable body ends as
      // forbidden.
      if (code == "account_pending") return QuvSessionError::of(Kind::accountPending);
      if (code == "cli_disabled") return QuvSessionError::of(Kind::cliDisabled);
      return QuvSessionError::of(Kind::forbidden);
    case 429:
      if (code == "monthly_budget_exceeded") return QuvSessionError::of(Kind::monthlyBudgetExceeded);
      return QuvSessionError::rateLimited(retrySeconds(response.header("Retry-After")));
    case 503:
      return QuvSessionError::unavailable(std::move(code));
    default:
      return QuvSessionError::failed(status, std::move(code));
  }
}

std::optional<QuvEndpoint> endpoint(const JSONValue& element) {
  const JSONObject* object = element.asObject();
  if (!object || object->empty()) return std::nullopt;
  QuvEndpoint out;
  // Each JSON name is paired with the field it fills. The three are required, and an empty string
  // counts as missing.
  for (auto [key, field] :
       {std::pair{"provider", &out.provider}, std::pair{"base_url", &out.baseURL}, std::pair{"api_key", &out.apiKey}}) {
    const std::string* value = json_members::string(element, key);
    if (!value || value->empty()) return std::nullopt;
    *field = *value;
  }
  if (const JSONValue* models = element.find("models"); models && models->isArray()) {
    for (const JSONValue& name : *models->asArray()) {
      // Entries that are not strings are skipped, so one odd model name does not cost the
      // endpoint.
      if (const std::string* text = name.asString()) out.models.push_back(*text);
    }
  }
  out.protocolName = json_members::stringMember(element, "protocol");
  return out;
}

// A string member of the "user" object, trimmed, when something is left.
std::optional<std::string> userText(const JSONObject* user, std::string_view key) {
  if (!user) return std::nullopt;
  auto member = user->find(key);
  const std::string* value = member == user->end() ? nullptr : member->second.asString();
  if (!value) return std::nullopt;
  auto trimmed = text::trim(*value, text::TrimSet::whitespacesAndNewlines);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

std::string QuvSessionClient::deviceName(std::string_view host) {
  // Repaired first, so the grapheme cut at the end works on valid UTF-8.
  const std::string repaired = text::repairUTF8(host);
  std::string cleaned;
  cleaned.reserve(repaired.size());
  for (std::size_t i = 0; i < repaired.size(); ++i) {
    // Unsigned, because bytes of multi-byte characters could be negative as plain char and would
    // then pass the test for control characters below.
    const auto byte = static_cast<unsigned char>(repaired[i]);
    // A CR LF pair becomes one space: "a\r\nb" gives "a b".
    if (byte == '\r' && i + 1 < repaired.size() && repaired[i + 1] == '\n') ++i;  // one character
    cleaned += byte < 32 || byte == 127 ? ' ' : repaired[i];
  }
  std::string_view name = text::trim(cleaned, text::TrimSet::spaceSeparators);
  if (name.empty()) name = "mac";
  // Cut by graphemes and not by bytes, so an accented letter or an emoji is not split.
  std::string out(text::graphemePrefix(name, deviceLimit - deviceSuffix.size()));
  out += deviceSuffix;
  return out;
}

std::string QuvSessionClient::hostName() {
  char buffer[HOST_NAME_MAX + 1] = {};
  // The buffer is zeroed and its last byte is not offered to gethostname, so the text is
  // terminated even when a long name is cut.
  if (gethostname(buffer, sizeof buffer - 1) != 0) return {};
  return buffer;
}

HTTPRequest QuvSessionClient::request(const SignInToken& token) const {
  HTTPRequest request{http::url(server.apiURL, "api/cli/session")};
  request.method = "POST";
  request.setHeader("Content-Type", "application/json");
  request.setHeader("Accept", "application/json");
  request.setHeader("Authorization", "Bearer " + token.accessToken);
  request.body =
      JSONValue(JSONObject{{"client", std::string(client)}, {"version", version}, {"device", device}}).jsonString();
  return request;
}

std::expected<QuvSession, QuvSessionError> QuvSessionClient::create(const SignInToken& token,
                                                                    std::stop_token stop) const {
  // The bearer is the user's access token: it goes to an address on this machine or over TLS only.
  if (!oidc_address::isSecure(server.apiURL)) {
    return std::unexpected(QuvSessionError::unreachable("the account service must use https"));
  }
  auto answer = http->send(request(token), std::move(stop));
  if (!answer) return std::unexpected(QuvSessionError::unreachable(answer.error().describe()));
  return read(*answer, token);
}

std::expected<QuvSession, QuvSessionError> QuvSessionClient::read(const HTTPAnswer& answer,
                                                                  const SignInToken& token) const {
  // Parsed before the status is looked at, because a refusal may carry its code in the body too.
  // An unreadable body is an error of its own only for a 2xx status.
  std::optional<JSONObject> object = http::object(answer.body);
  const int status = answer.response.status;
  if (status < 200 || status > 299) {
    std::optional<std::string> code;
    if (object) {
      auto error = object->find("error");
      code = http::code(error == object->end() ? nullptr : &error->second);
    }
    return std::unexpected(refusal(status, std::move(code), answer.response));
  }
  // From here on the status is 2xx, and whatever is wrong with the answer is reported as invalid
  // with its reason.
  auto invalid = [](std::string text) { return std::unexpected(QuvSessionError::invalid(std::move(text))); };
  if (!object) return invalid("unreadable answer");
  const JSONValue body(std::move(*object));
  QuvSession session;
  const std::string* expires = json_members::string(body, "api_key_expires_at");
  // A missing member and an unparsable time end the same way: without an expiry, the session's
  // freshness could not be judged.
  auto expiresAt = expires ? isotime::parse(*expires) : std::nullopt;
  if (!expiresAt) return invalid("no valid api_key_expires_at");
  session.expiresAt = *expiresAt;
  const JSONValue* endpoints = body.find("endpoints");
  if (!endpoints || !endpoints->isArray() || endpoints->asArray()->empty()) return invalid("no endpoints");
  std::size_t n = 0;
  for (const JSONValue& element : *endpoints->asArray()) {
    // Counted from one for the message: a fault in the second element reads "endpoint 2 needs
    // provider, base_url and api_key".
    ++n;
    auto read = endpoint(element);
    if (!read) return invalid("endpoint " + std::to_string(n) + " needs provider, base_url and api_key");
    session.endpoints.push_back(std::move(*read));
  }
  session.profile = profile(body.find("user"), token.idToken);
  if (session.profile) {
    const QuvUserProfile& who = *session.profile;
    // The first that exists is taken, in the order email, user name, display name.
    session.user = who.email ? who.email : who.username ? who.username : who.displayName;
  }
  session.defaultModel = json_members::stringMember(body, "default_model");
  // The service, issuer and client are recorded so that QuvAccount::sessionMatches can later tell
  // whether a stored session belongs to the configured server. The issuer comes from the token,
  // not from the answer.
  session.apiURL = server.apiURL;
  session.issuer = token.issuer;
  session.clientID = server.clientID;
  session.issuedAt = clock->now();
  return session;
}

std::optional<QuvUserProfile> QuvSessionClient::profile(const JSONValue* user,
                                                        std::optional<std::string_view> idToken) {
  const person_name::Claims claims = person_name::claims(idToken);
  const JSONObject* object = user ? user->asObject() : nullptr;
  // An empty "user" object is treated like a missing one, which leaves only the ID token's claims.
  if (object && object->empty()) object = nullptr;
  // Tries the keys in order and then the claim. With "familyName" blank and "family_name" set to
  // "Berg", the result is "Berg", whatever the claim says.
  auto first = [&](std::initializer_list<std::string_view> keys, const std::optional<std::string>& fallback) {
    for (std::string_view key : keys) {
      if (auto value = userText(object, key)) return value;
    }
    return fallback;
  };
  QuvUserProfile out;
  out.familyName = first({"familyName", "family_name"}, claims.family);
  out.givenName = first({"givenName", "given_name"}, claims.given);
  out.username = first({"username"}, claims.user);
  // Made from the values chosen above, so it can mix the answer's names with the token's claims.
  out.displayName = person_name::display(out.familyName, out.givenName, out.username);
  // Email has no fallback: it comes from the answer alone.
  out.email = first({"email"}, std::nullopt);
  if (!out.username && !out.displayName && !out.email) return std::nullopt;
  return out;
}

}  // namespace quv
