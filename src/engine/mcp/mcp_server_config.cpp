/*
 * Turns a server entry into its settings object and answers questions about its address and its
 * client id. json() writes the optional fields only when they are set, so a plain entry stays
 * short. The address checks look at how the address ends once trailing slashes are gone.
 */
#include "engine/mcp/mcp_server_config.h"

#include "engine/base/trailing_slashes.h"
#include "engine/mcp/mcp_config.h"

namespace quv {

namespace {

JSONObject stringMap(const std::map<std::string, std::string>& map) {
  JSONObject out;
  for (const auto& [key, value] : map) out.emplace(key, value);
  return out;
}

}  // namespace

bool MCPServerConfig::isBugSpace() const {
  return withoutTrailingSlashes(url).ends_with("/mcp/bugs") && auth == authOrg && !dispatch;
}

bool MCPServerConfig::isDevSpace() const { return withoutTrailingSlashes(url).ends_with("/mcp/dev"); }

JSONValue MCPServerConfig::json() const {
  JSONObject out{{"name", name}};
  // A disabled entry is reduced to its name and this flag, so a command, address or header still
  // held here is not written.
  if (disabled) {
    out.emplace("disabled", true);
    return out;
  }
  if (!command.empty()) {
    out.emplace("command", command);
  } else {
    out.emplace("url", url);
  }
  // Written whichever kind of server holds them, as the settings may give them to either: what was read is
  // never lost by a save.
  if (!args.empty()) out.emplace("args", JSONArray(args.begin(), args.end()));
  if (!env.empty()) out.emplace("env", stringMap(env));
  if (!headers.empty()) out.emplace("headers", stringMap(headers));
  if (!auth.empty()) out.emplace("auth", auth);
  if (dispatch) out.emplace("dispatch", true);
  if (!tlsPin.empty()) out.emplace("tls_pin_sha256", tlsPin);
  if (!authClientID.empty()) out.emplace("auth_client_id", authClientID);
  return out;
}

bool MCPServerConfig::isValidClientID(std::string_view text) {
  // The empty test has to come first, because front() may not be called on an empty view.
  if (text.empty() || text.size() > 64 || !mcp_config::isASCIILetterOrDigit(text.front())) return false;
  for (const char c : text) {
    if (!mcp_config::isASCIILetterOrDigit(c) && c != '.' && c != '_' && c != '-') return false;
  }
  return true;
}

std::string_view transportName(MCPServerConfig::Transport transport) {
  return transport == MCPServerConfig::Transport::stdio ? "stdio" : "http";
}

}  // namespace quv
