/*
 * Opens a signed organization key file and turns its payload into an OrgKeyFile. trusted parses a
 * list of public keys into a table looked up by key ID, open finds the key by the file's "kid" and
 * checks the signature, load reads and checks the payload, and server builds the sign-in server
 * from the result. The payload is parsed only once open has accepted the file. Failures come back
 * as a Problem whose text is meant for the user. updateURLDenied and redirectAllowed stand apart
 * and judge addresses by their scheme.
 */
#include "engine/account/org_key.h"

#include <ctime>

#include "engine/account/ed25519.h"
#include "engine/base/base64.h"
#include "engine/base/ids.h"
#include "engine/base/sha256.h"
#include "engine/base/text.h"
#include "engine/net/strict_url.h"

#ifndef QUV_ORG_PUBLIC_KEYS
// The build can define this itself, as a comma-separated list of base64 public keys in the form
// that trusted reads.
#define QUV_ORG_PUBLIC_KEYS ""
#endif
#ifndef QUV_ORG_KEY_UNCHECKED
// A value other than 0 makes buildEmptyTrust answer acceptUnchecked, which open heeds only while
// the key table is empty.
#define QUV_ORG_KEY_UNCHECKED 0
#endif

namespace quv::org_key {

namespace {

// Every text a user can see from this file, in one place.
namespace says {
constexpr std::string_view brokenKeyList =
    "org: the build's trusted key list is broken \u2014 no organization key file can be checked";
constexpr std::string_view notSigned = "not signed \u2014 ask your administrator for a signed key file";
std::string unknownFormat(std::string_view format) {
  return "unknown format \"" + std::string(format) + "\" (want quv-org-key/1)";
}
constexpr std::string_view notValidFile = "not a valid quv-org-key/1 file";
std::string unknownKey(std::string_view kid) {
  return "signed with an unknown key (" + std::string(kid) + ") \u2014 this quv build does not trust it";
}
constexpr std::string_view badSignature = "the signature does not match \u2014 the file was changed after signing";
// The leading space matters: fileProblem joins label and text as they are, giving "org: key file
// a.json is not valid JSON". Texts without one go through fileProblemColon or form a message of
// their own.
constexpr std::string_view payloadNotJSON = " is not valid JSON";
constexpr std::string_view mcpType = "\"mcp\" must be a list of {\"name\", \"url\"} objects";
// The 16 is written out here, while mcpList compares with default_mcp::maxServers; the two have to
// change together.
constexpr std::string_view mcpCount = "\"mcp\" has more than 16 servers";
// The index counts from 0, so the first entry of the list is shown as [0].
std::string mcpEntry(std::size_t i) {
  return "\"mcp\" [" + std::to_string(i) + "] needs a \"name\" and a \"url\" (text)";
}
std::string mcpName(std::size_t i) {
  return "\"mcp\" [" + std::to_string(i) +
         "]: the name must start with a letter or digit and have letters, digits, \".\", \"_\", \"-\" only (64 at "
         "most), not dispatch or dispatch-bugs";
}
std::string mcpTwice(std::size_t i) { return "\"mcp\" [" + std::to_string(i) + "]: the name is listed twice"; }
std::string mcpURL(std::size_t i) {
  return "\"mcp\" [" + std::to_string(i) + "]: the url must be an https address of URL-safe characters";
}
constexpr std::string_view noOrg = " has no \"org\"";
constexpr std::string_view noAuthURL = " has no \"auth.url\"";
constexpr std::string_view noAPIURL =
    " has no \"api.url\" (the quv-api address) \u2014 ask your administrator for a new one";
constexpr std::string_view badUpdateURL = "\"update.url\" must be an http(s) address of URL-safe characters";
constexpr std::string_view badDispatchURL =
    "\"dispatch.url\" must be an https address of URL-safe characters ending in /mcp";
std::string badExpires(std::string_view expires) {
  return "\"expires\" must be YYYY-MM-DD, got \"" + std::string(expires) + "\"";
}
std::string expired(std::string_view expires) {
  return " expired on " + std::string(expires) + " \u2014 ask your administrator for a new one";
}
constexpr std::string_view serverAuth = "\"auth.url\" is not an http(s) address";
constexpr std::string_view serverAPI = "\"api.url\" is not an http(s) address";
constexpr std::string_view serverClientID = "has no \"auth.client_id\"";
}  // namespace says

std::unexpected<Problem> problem(std::string message) { return std::unexpected(Problem{std::move(message)}); }

// "org: key file <label>" followed by `rest` (which starts with ": " or a space as the message needs).
std::unexpected<Problem> fileProblem(std::string_view label, std::string_view rest) {
  return problem("org: key file " + std::string(label) + std::string(rest));
}
std::unexpected<Problem> fileProblemColon(std::string_view label, std::string_view rest) {
  return problem("org: key file " + std::string(label) + ": " + std::string(rest));
}

// A text member, "" when missing or of another type.
std::string textOf(const JSONValue* object, std::string_view key) {
  const JSONValue* member = object != nullptr ? object->find(key) : nullptr;
  const std::string* text = member != nullptr ? member->asString() : nullptr;
  return text != nullptr ? *text : std::string();
}

// An object member, nullptr when missing or of another type (read as an empty object).
const JSONValue* objectOf(const JSONValue& object, std::string_view key) {
  const JSONValue* member = object.find(key);
  return member != nullptr && member->isObject() ? member : nullptr;
}

// Only a JSON true counts. A missing member, a null object and a text such as "true" all read as
// false, so the switches in a key file are off unless plainly turned on.
bool boolOf(const JSONValue* object, std::string_view key) {
  const JSONValue* member = object != nullptr ? object->find(key) : nullptr;
  const bool* value = member != nullptr ? member->asBool() : nullptr;
  return value != nullptr && *value;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The midnight (UTC) that starts a strict "YYYY-MM-DD" calendar date; nothing for any other text or for a
// date the calendar does not have (2025-02-30).
std::optional<std::time_t> dayStart(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  // The digits are checked first because `number` below subtracts '0' from each character without
  // looking at it.
  for (const std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (!isDigit(text[i])) return std::nullopt;
  }
  const auto number = [&](std::size_t at, std::size_t length) {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  // The offsets are those of "YYYY-MM-DD": "2025-03-31" gives 2025, 3 and 31.
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  std::tm fields{};
  // std::tm counts years from 1900 and months from 0, hence the same shifts in the comparison
  // below.
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  const std::time_t start = ::timegm(&fields);
  // timegm normalises out-of-range fields (February 30 becomes March 2): a date that changed was not one.
  std::tm back{};
  if (::gmtime_r(&start, &back) == nullptr) return std::nullopt;
  // Month 13 of 2025 comes back as January 2026 and day 0 as the last day of the month before, so
  // both fail here.
  if (back.tm_year != year - 1900 || back.tm_mon != month - 1 || back.tm_mday != day) return std::nullopt;
  return start;
}

bool isUpdateURL(std::string_view url) {
  for (const std::string_view prefix : {std::string_view("https://"), std::string_view("http://")}) {
    if (url.starts_with(prefix)) return url.size() > prefix.size() && default_mcp::isURLSafe(url);
  }
  return false;
}

bool isDispatchURL(std::string_view url) {
  // At least one character between "https://" and "/mcp".
  return url.starts_with("https://") && url.ends_with("/mcp") && url.size() >= 8 + 5 && default_mcp::isURLSafe(url);
}

// The scheme of an address (RFC 3986: a letter, then letters, digits, "+", "-", "."; then ":"), lower-cased.
std::optional<std::string> schemeOf(std::string_view address) {
  // Only the text before the first colon is looked at. "HTTPS:" gives "https"; "a/b:c" gives
  // nothing because of the slash; "host:80" gives "host", as the syntax alone cannot tell the two
  // apart.
  const std::size_t colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = address[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && (i == 0 || !(isDigit(c) || c == '+' || c == '-' || c == '.'))) return std::nullopt;
    scheme.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  }
  return scheme;
}

}  // namespace

EmptyTrust buildEmptyTrust() { return QUV_ORG_KEY_UNCHECKED ? EmptyTrust::acceptUnchecked : EmptyTrust::refuse; }

std::string_view builtInPublicKeys() { return QUV_ORG_PUBLIC_KEYS; }

// One broken entry fails the whole list, so a damaged key shows up at once instead of as an
// unknown key later. Empty pieces, as from a trailing comma, are skipped, and a list of nothing
// else gives an empty table, which open treats according to EmptyTrust.
std::expected<TrustedKeys, Problem> trusted(std::string_view keyList) {
  TrustedKeys keys;
  std::size_t start = 0;
  while (start <= keyList.size()) {
    // The last piece has no comma after it: the end of the text then takes its place, and `start`
    // moves one past the end, which ends the loop.
    const std::size_t comma = std::min(keyList.find(',', start), keyList.size());
    const std::string_view piece = text::trim(keyList.substr(start, comma - start), text::TrimSet::spaceSeparators);
    start = comma + 1;
    if (piece.empty()) continue;
    auto key = base64::decode(piece);
    // 32 bytes is the length of an Ed25519 public key.
    if (!key || key->size() != 32) return problem(std::string(says::brokenKeyList));
    // std::move is only a cast here; the bytes are moved inside emplace, after keyID has read
    // them.
    keys.emplace(keyID(*key), std::move(*key));
  }
  return keys;
}

// The ID is the first 8 bytes of the key's SHA-256 digest in lower-case hex, 16 characters. The
// "kid" in a key file must be in this form, or open will not find the key.
std::string keyID(std::string_view publicKey) {
  const SHA256::Digest digest = SHA256::digest(publicKey);
  return ids::hexLower(std::span(digest.data(), 8));
}

// Gives the payload bytes and the ID of the key. The checks run from the outside in (format,
// encoding, known key, signature), so the message names the first thing that is wrong.
std::expected<Opened, Problem> open(std::string_view bytes, const TrustedKeys& keys, EmptyTrust emptyTrust) {
  const auto file = JSONValue::parse(bytes);
  const JSONValue* object = file && file->isObject() ? &*file : nullptr;
  const std::string format = textOf(object, "format");
  // Both conditions are needed: as soon as one key is trusted, the signature is checked whatever
  // emptyTrust says.
  const bool unchecked = keys.empty() && emptyTrust == EmptyTrust::acceptUnchecked;
  // Text that is not JSON, a JSON value that is no object and an object without a "format" text
  // all arrive here. In unchecked mode the whole input is then the payload, and the key ID stays
  // empty.
  if (format.empty()) {
    if (!unchecked) return problem(std::string(says::notSigned));
    return Opened{std::string(bytes), ""};
  }
  if (format != signedFormat) return problem(says::unknownFormat(format));
  auto payload = base64::decode(textOf(object, "payload"));
  auto signature = base64::decode(textOf(object, "sig"));
  if (!payload || !signature) return problem(std::string(says::notValidFile));
  std::string kid = textOf(object, "kid");
  // In this mode the ID is passed on as the file states it, without being matched to a key. The
  // payload and signature must still have decoded.
  if (unchecked) return Opened{std::move(*payload), std::move(kid)};
  const auto key = keys.find(kid);
  if (key == keys.end()) return problem(says::unknownKey(kid));
  // The signature covers the decoded payload bytes, not their base64 text nor the other members of
  // the file.
  if (!ed25519::isValid(*signature, *payload, key->second)) return problem(std::string(says::badSignature));
  return Opened{std::move(*payload), std::move(kid)};
}

// A missing or null member means no servers, while any other type is an error. The first bad entry
// fails the whole list, so a result is never partial.
std::expected<std::vector<default_mcp::Server>, Problem> mcpList(const JSONValue* member, std::string_view label) {
  std::vector<default_mcp::Server> servers;
  if (member == nullptr || member->isNull()) return servers;
  const JSONArray* entries = member->asArray();
  if (entries == nullptr) return fileProblemColon(label, says::mcpType);
  if (entries->size() > default_mcp::maxServers) return fileProblemColon(label, says::mcpCount);
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const JSONValue& entry = (*entries)[i];
    const JSONValue* name = entry.find("name");
    const JSONValue* url = entry.find("url");
    if (name == nullptr || url == nullptr || !name->isString() || !url->isString()) {
      return fileProblemColon(label, says::mcpEntry(i));
    }
    const std::string& nameText = *name->asString();
    const std::string& urlText = *url->asString();
    if (!default_mcp::isValidName(nameText)) return fileProblemColon(label, says::mcpName(i));
    // `servers` holds only the entries before this one, so the later of two equal names is
    // reported: for a, b, a that is [2]. The plain search is enough for a list this short.
    for (const auto& earlier : servers) {
      if (earlier.name == nameText) return fileProblemColon(label, says::mcpTwice(i));
    }
    if (!default_mcp::isValidURL(urlText)) return fileProblemColon(label, says::mcpURL(i));
    servers.push_back({nameText, urlText});
  }
  return servers;
}

std::expected<OrgKeyFile, Problem> load(std::string_view bytes, std::string_view label, const TrustedKeys& keys,
                                        WallTime now, EmptyTrust emptyTrust) {
  auto opened = open(bytes, keys, emptyTrust);
  // open knows nothing of the label, so it is added here; the errors of mcpList below already have
  // it.
  if (!opened) return fileProblemColon(label, opened.error().message);
  const auto payload = JSONValue::parse(opened->payload);
  if (!payload || !payload->isObject()) return fileProblem(label, says::payloadNotJSON);

  OrgKeyFile file;
  // These point into `payload`, which lives until load returns. textOf copies the texts, so `file`
  // holds no pointer into it.
  const JSONValue* auth = objectOf(*payload, "auth");
  const JSONValue* api = objectOf(*payload, "api");
  const JSONValue* update = objectOf(*payload, "update");
  const JSONValue* dispatch = objectOf(*payload, "dispatch");
  file.remoteEnabled = boolOf(objectOf(*payload, "remote"), "enabled");
  file.updateAllowInsecure = boolOf(update, "allow_insecure");
  // Read before the required members are checked, so a bad list is reported ahead of a missing
  // "org".
  auto servers = mcpList(payload->find("mcp"), label);
  if (!servers) return std::unexpected(servers.error());
  file.mcp = std::move(*servers);

  file.org = textOf(&*payload, "org");
  file.name = textOf(&*payload, "name");
  file.authURL = textOf(auth, "url");
  file.clientID = textOf(auth, "client_id");
  file.scopes = textOf(auth, "scopes");
  file.apiURL = textOf(api, "url");
  file.updateURL = textOf(update, "url");
  file.dispatchURL = textOf(dispatch, "url");
  file.expires = textOf(&*payload, "expires");

  // textOf gives an empty text for a wrong type too, so "org": 5 is reported as a missing "org".
  if (file.org.empty()) return fileProblem(label, says::noOrg);
  if (file.authURL.empty()) return fileProblem(label, says::noAuthURL);
  if (file.apiURL.empty()) return fileProblem(label, says::noAPIURL);
  // Optional addresses are checked only when given. The form of "auth.url" and "api.url" is not
  // looked at here; server does that.
  if (!file.updateURL.empty() && !isUpdateURL(file.updateURL)) return fileProblemColon(label, says::badUpdateURL);
  if (!file.dispatchURL.empty() && !isDispatchURL(file.dispatchURL)) {
    return fileProblemColon(label, says::badDispatchURL);
  }
  if (!file.expires.empty()) {
    const auto start = dayStart(file.expires);
    if (!start) return fileProblemColon(label, says::badExpires(file.expires));
    // Valid through the whole named day in UTC. Compared in seconds: a far date (2999) does not fit the
    // clock's nanoseconds.
    const std::int64_t nowSeconds = std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
    // 86'400 seconds is one day. "2025-03-31" starts at 1743379200, so the file is refused from
    // 1743465600 on, which is 2025-04-01 00:00 UTC.
    if (nowSeconds >= static_cast<std::int64_t>(*start) + 86'400) {
      return fileProblem(label, says::expired(file.expires));
    }
  }
  file.keyID = std::move(opened->keyID);
  return file;
}

// Denies plain http unless insecure updates are allowed. An address with no scheme or another one
// is not denied, as an empty optional never equals "http".
bool updateURLDenied(std::optional<std::string_view> url, bool allowInsecure) {
  if (!url || url->empty()) return false;
  // Trimmed first because a leading space would leave schemeOf without a result, and " http:"
  // would then not count as http.
  const auto scheme = schemeOf(text::trim(*url, text::TrimSet::whitespacesAndNewlines));
  return scheme == "http" && !allowInsecure;
}

// Refuses a step down from https to http and any final address that is neither. From http, both
// http and https are allowed; no final address means that there is nothing to judge.
bool redirectAllowed(std::string_view requested, std::optional<std::string_view> final) {
  if (!final) return true;
  const auto finalScheme = schemeOf(*final);
  if (finalScheme != "http" && finalScheme != "https") return false;
  return !(schemeOf(requested) == "https" && finalScheme != "https");
}

}  // namespace quv::org_key

namespace quv {

// Fails when an address is not http(s) or when neither the file nor the caller gives a client ID;
// the file's own ID goes before the fallback.
std::expected<SignInServer, org_key::Problem> OrgKeyFile::server(
    std::optional<std::string_view> fallbackClientID) const {
  if (!strict_url::isHTTP(authURL)) return org_key::problem(std::string(org_key::says::serverAuth));
  if (!strict_url::isHTTP(apiURL)) return org_key::problem(std::string(org_key::says::serverAPI));
  std::string client = !clientID.empty() ? clientID : std::string(fallbackClientID.value_or(""));
  if (client.empty()) return org_key::problem(std::string(org_key::says::serverClientID));
  // The organization's ID stands in for a missing display name. Empty scopes become nothing, which
  // leaves the choice to OIDCClient::scopes.
  return SignInServer{"organization", name.empty() ? org : name,
                      authURL,        std::move(client),
                      apiURL,         scopes.empty() ? std::nullopt : std::optional<std::string>(scopes)};
}

}  // namespace quv
