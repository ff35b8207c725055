/*
 * Filters the default servers through the name and address checks and appends the survivors to the
 * user's enabled ones. The user's entries are gathered completely first, because each default is
 * tested against all their names.
 */
#include "engine/mcp/default_mcp.h"

#include <set>

#include "engine/mcp/mcp_config.h"
#include "engine/mcp/personal_dispatch.h"

namespace quv::default_mcp {

using mcp_config::isASCIILetterOrDigit;

// The client identifier check comes first and refuses an empty name, ahead of the call to back().
bool isValidName(std::string_view name) {
  // The characters of a client identifier, with two names taken and the tool-name rule on top.
  if (!MCPServerConfig::isValidClientID(name)) return false;
  if (name == personal_dispatch::name || name == personal_dispatch::bugsName) return false;
  const std::string sanitized = mcp_config::sanitize(name);
  return sanitized.find("__") == std::string::npos && sanitized.back() != '_';
}

// Works byte by byte, so any byte of a multi-byte character reaches the default case and fails.
// Empty text passes; isValidURL rules that out by length.
bool isURLSafe(std::string_view text) {
  for (const char c : text) {
    if (isASCIILetterOrDigit(c)) continue;
    switch (c) {
      case '.':
      case '_':
      case ':':
      case '/':
      case '@':
      case '%':
      case '+':
      case '~':
      case '-':
        continue;
      default:
        return false;
    }
  }
  return true;
}

bool isValidURL(std::string_view url) {
  constexpr std::string_view prefix = "https://";
  return url.size() > prefix.size() && url.starts_with(prefix) && isURLSafe(url);
}

std::vector<MCPServerConfig> servers(const std::vector<MCPServerConfig>& configs, const std::vector<Server>& defaults) {
  // Names of switched-off entries are remembered though the entries are left out, so that turning
  // a server off also keeps a default of that name from coming back.
  std::set<std::string, std::less<>> disabled;
  std::set<std::string, std::less<>> taken;
  std::vector<MCPServerConfig> out;
  for (const MCPServerConfig& config : configs) {
    if (config.disabled) {
      disabled.insert(config.name);
    } else {
      taken.insert(config.name);
      out.push_back(config);
    }
  }
  for (const Server& server : defaults) {
    if (!isValidName(server.name) || !isValidURL(server.url)) continue;
    if (disabled.contains(server.name) || taken.contains(server.name)) continue;
    // Recorded at once, so the first of two defaults with the same name wins.
    taken.insert(server.name);
    MCPServerConfig entry{.name = server.name, .url = server.url, .auth = std::string(MCPServerConfig::authOrg)};
    entry.timeout = timeout;
    entry.defaultMark.on = true;
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace quv::default_mcp
