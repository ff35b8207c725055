/*
 * Turns a JSON value into a list of server entries, or into one error message as soon as a check
 * fails. parse walks the elements in order and takes each through readKeys, which checks single
 * values, then the name rules, then entryProblem, which checks how the values fit together. The
 * wording lives apart from the checks, in small functions that build each message. Nothing is kept
 * between calls; the only running state is the set of names seen so far in one parse.
 */
#include "engine/mcp/mcp_config.h"

#include <set>

#include "engine/base/text.h"
#include "engine/mcp/tls_pin.h"
#include "engine/net/http_message.h"
#include "engine/net/strict_url.h"

namespace quv::mcp_config {

namespace {

bool keeps(char c) { return isASCIILetterOrDigit(c) || c == '_' || c == '-'; }

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The messages, one per mistake. `i` is the element's index, `name` the name as read so far.
namespace says {

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }
std::string server(std::string_view name) { return "mcp: server " + quoted(name) + ": "; }
// Names an element by its place counted from zero, for mistakes where a name may be missing: the
// second element is mcp_servers[1].
std::string element(std::size_t i) { return "mcp: mcp_servers[" + std::to_string(i) + "]"; }

std::string notAList() { return R"(mcp: "mcp_servers" must be a list of server objects)"; }
std::string notAnObject(std::size_t i) { return element(i) + " must be an object"; }
std::string badPin(std::string_view name) {
  return server(name) +
         R"("tls_pin_sha256" must be the SHA-256 of the server certificate's public key as standard base64 (44 characters))";
}
std::string badClientID(std::string_view name) {
  return server(name) +
         R"("auth_client_id" must be letters, digits, ".", "_" or "-" (64 characters at most, the first a letter or digit))";
}
std::string badDisabled(std::size_t i) { return element(i) + R"(: "disabled" must be true or false)"; }
std::string badDispatch(std::size_t i) { return element(i) + R"(: "dispatch" must be true or false)"; }
std::string noName(std::size_t i) { return element(i) + " has no name"; }
std::string duplicate(std::string_view name) { return "mcp: duplicate server name " + quoted(name); }
std::string ambiguousName(std::string_view name) {
  return "mcp: server name " + quoted(name) +
         R"( must not contain "__" or end with "_" (characters other than letters, digits, _ and - count as _): its tool names would be ambiguous)";
}
std::string disabledTakesOnlyName(std::string_view name) {
  return server(name) + R"(a "disabled" entry takes only "name" and "disabled")";
}
std::string commandOrURL(std::string_view name) {
  return "mcp: server " + quoted(name) + " needs exactly one of command (stdio) or url (http)";
}
std::string authNotOrg(std::string_view name) { return server(name) + R"("auth" must be "org")"; }
std::string authOnStdio(std::string_view name) {
  return server(name) + R"("auth" is for http (url) servers, not stdio (command))";
}
std::string authAndHeader(std::string_view name) {
  return server(name) + R"(set either "auth" or an Authorization header, not both)";
}
std::string invalidURL(std::string_view name) { return server(name) + "invalid url"; }
std::string authInClear(std::string_view name) {
  return server(name) + R"("auth" needs an https url (http only to localhost) so the sign-in is not sent in the clear)";
}
std::string clientIDWithoutAuth(std::string_view name) {
  return server(name) + R"("auth_client_id" needs "auth": "org")";
}
std::string clientIDWithDispatch(std::string_view name) {
  return server(name) +
         R"("auth_client_id" cannot be used with "dispatch": true (quv-dispatch knows the user by the quv sign-in))";
}
std::string dispatchWithoutAuth(std::string_view name) {
  return server(name) + R"("dispatch" needs "auth": "org" (quv-dispatch knows the user by the quv sign-in))";
}
std::string pinOnStdio(std::string_view name) {
  return server(name) + R"("tls_pin_sha256" is for http (url) servers, not stdio (command))";
}
std::string pinWithoutHTTPS(std::string_view name) { return server(name) + R"("tls_pin_sha256" needs an https url)"; }

}  // namespace says

// A value of another kind reads the same as a missing key, so "name": 5 ends as the message for a
// missing name.
std::string stringOrEmpty(const JSONObject& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || !it->second.isString()) return {};
  return *it->second.asString();
}

std::map<std::string, std::string> stringMembers(const JSONObject& object, std::string_view key) {
  std::map<std::string, std::string> out;
  auto it = object.find(key);
  if (it == object.end() || !it->second.isObject()) return out;
  for (const auto& [member, value] : *it->second.asObject()) {
    if (value.isString()) out.emplace(member, *value.asString());
  }
  return out;
}

// Tells a missing key (null) from a present one of any kind, which lets readKeys refuse wrong
// kinds that stringOrEmpty would hide.
const JSONValue* member(const JSONObject& object, std::string_view key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &it->second;
}

// The keys of an element, the name rules aside, as an entry; the first problem in reading them.
std::expected<MCPServerConfig, MCPConfigError> readKeys(const JSONObject& object, std::size_t index) {
  MCPServerConfig entry;
  entry.name = stringOrEmpty(object, "name");
  entry.command = stringOrEmpty(object, "command");
  if (const JSONValue* args = member(object, "args"); args && args->isArray()) {
    for (const JSONValue& arg : *args->asArray()) {
      if (arg.isString()) entry.args.push_back(*arg.asString());
    }
  }
  entry.env = stringMembers(object, "env");
  entry.url = stringOrEmpty(object, "url");
  entry.headers = stringMembers(object, "headers");
  if (const JSONValue* auth = member(object, "auth")) {
    // Anything but a non-empty string keeps its JSON text, which the "auth" check then refuses.
    const bool taken = auth->isString() && !auth->asString()->empty();
    // An entry's auth is therefore empty only when the key is absent: null becomes the text null
    // and "" becomes two quote characters, so neither can pass for no sign-in at all.
    entry.auth = taken ? *auth->asString() : auth->jsonString();
  }
  if (const JSONValue* pin = member(object, "tls_pin_sha256")) {
    if (!pin->isString() || !tls_pin::isValid(*pin->asString())) {
      return std::unexpected(MCPConfigError{says::badPin(entry.name)});
    }
    entry.tlsPin = *pin->asString();
  }
  if (const JSONValue* clientID = member(object, "auth_client_id")) {
    if (!clientID->isString() || !MCPServerConfig::isValidClientID(*clientID->asString())) {
      return std::unexpected(MCPConfigError{says::badClientID(entry.name)});
    }
    entry.authClientID = *clientID->asString();
  }
  if (const JSONValue* disabled = member(object, "disabled")) {
    if (!disabled->isBool()) return std::unexpected(MCPConfigError{says::badDisabled(index)});
    entry.disabled = *disabled->asBool();
  }
  if (const JSONValue* dispatch = member(object, "dispatch")) {
    if (!dispatch->isBool()) return std::unexpected(MCPConfigError{says::badDispatch(index)});
    entry.dispatch = *dispatch->asBool();
  }
  return entry;
}

// Runs only for an entry with auth set and exactly one of command and url. The order decides which
// message wins: a command is refused before the url is parsed, since a stdio entry has an empty
// url and would otherwise be called invalid.
std::optional<std::string> authProblem(const MCPServerConfig& entry) {
  if (entry.auth != MCPServerConfig::authOrg) return says::authNotOrg(entry.name);
  if (!entry.command.empty()) return says::authOnStdio(entry.name);
  for (const auto& [header, value] : entry.headers) {
    if (httpheaders::equalNames(header, "Authorization")) return says::authAndHeader(entry.name);
  }
  const auto url = strict_url::parse(entry.url);
  if (!url || url->host.empty()) return says::invalidURL(entry.name);
  if (!strict_url::protectsCredentials(entry.url)) return says::authInClear(entry.name);
  return std::nullopt;
}

std::optional<std::string> pinProblem(const MCPServerConfig& entry) {
  if (!entry.command.empty()) return says::pinOnStdio(entry.name);
  const auto url = strict_url::parse(entry.url);
  if (!url || url->scheme != "https" || url->host.empty()) return says::pinWithoutHTTPS(entry.name);
  return std::nullopt;
}

// The rules that need the whole entry, after its name has been checked.
std::optional<std::string> entryProblem(const MCPServerConfig& entry) {
  // Equal means both empty or both filled, and both are mistakes. With a command and no url the
  // sides are false and true, and the entry passes; from here on a filled command means an empty
  // url.
  if (entry.command.empty() == entry.url.empty()) return says::commandOrURL(entry.name);
  if (!entry.auth.empty()) {
    if (auto problem = authProblem(entry)) return problem;
  }
  if (!entry.tlsPin.empty()) {
    if (auto problem = pinProblem(entry)) return problem;
  }
  // A client id without sign-in has already returned when dispatch is looked at, so the else
  // branch has to cover only entries that have no client id.
  if (!entry.authClientID.empty()) {
    if (!entry.usesSignIn()) return says::clientIDWithoutAuth(entry.name);
    if (entry.dispatch) return says::clientIDWithDispatch(entry.name);
  } else if (entry.dispatch && !entry.usesSignIn()) {
    return says::dispatchWithoutAuth(entry.name);
  }
  return std::nullopt;
}

}  // namespace

// Skips continuation bytes, so a scalar counts once, by its lead byte. The composed é (0xC3 0xA9)
// gives "_", while e followed by a combining accent gives "e_"; "my.srv" gives "my_srv".
std::string sanitize(std::string_view text) {
  // After repair every non-ASCII scalar is one lead byte followed by continuation bytes.
  const std::string repaired = text::isValidUTF8(text) ? std::string() : text::repairUTF8(text);
  const std::string_view valid = repaired.empty() ? text : std::string_view(repaired);
  std::string out;
  out.reserve(valid.size());
  for (const char c : valid) {
    if (isContinuation(c)) continue;
    out.push_back(keeps(c) ? c : '_');
  }
  return out;
}

std::string toolName(std::string_view server, std::string_view tool) {
  return "mcp__" + sanitize(server) + "__" + sanitize(tool);
}

std::expected<std::vector<MCPServerConfig>, MCPConfigError> parse(const std::optional<JSONValue>& value) {
  std::vector<MCPServerConfig> out;
  if (!value || value->isNull()) return out;
  if (!value->isArray()) return std::unexpected(MCPConfigError{says::notAList()});
  std::set<std::string, std::less<>> names;
  const JSONArray& elements = *value->asArray();
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const JSONObject* object = elements[i].asObject();
    if (!object) return std::unexpected(MCPConfigError{says::notAnObject(i)});
    auto entry = readKeys(*object, i);
    if (!entry) return std::unexpected(entry.error());
    const std::string& name = entry->name;
    // Has to come before the name rules below: an empty name has no underscore and would pass
    // them.
    if (name.empty()) return std::unexpected(MCPConfigError{says::noName(i)});
    // Names are compared in the normal form NFC, so é written as one character or as e with a
    // combining accent is the same name; the message quotes it as it was written.
    if (names.contains(text::nfc(name))) return std::unexpected(MCPConfigError{says::duplicate(name)});
    const std::string sanitized = sanitize(name);
    // The border between server and tool must be clear. Were "a__b" allowed, its tool "c" and the
    // tool "b__c" of a server "a" would both be mcp__a__b__c. A trailing "_" blurs the same
    // border: "a_" with "b" gives mcp__a___b, which is also "a" with "_b".
    if (sanitized.find("__") != std::string::npos || sanitized.ends_with('_')) {
      return std::unexpected(MCPConfigError{says::ambiguousName(name)});
    }
    // Done before the disabled branch, so a disabled entry also holds its name and a later entry
    // of that name is a duplicate.
    names.insert(text::nfc(name));
    if (entry->disabled) {
      // Keys are checked on the JSON object itself, because the entry cannot show a key that
      // readKeys skipped or does not know.
      for (const auto& [key, unused] : *object) {
        if (key != "name" && key != "disabled")
          return std::unexpected(MCPConfigError{says::disabledTakesOnlyName(name)});
      }
      // A fresh entry without command or url; entryProblem would refuse it, which is why this
      // branch leaves before that check.
      out.push_back(MCPServerConfig{.name = name, .disabled = true});
      continue;
    }
    if (auto problem = entryProblem(*entry)) return std::unexpected(MCPConfigError{std::move(*problem)});
    out.push_back(std::move(*entry));
  }
  return out;
}

}  // namespace quv::mcp_config
