/*
 * Merges up to two built-in entries into a configured server list. servers() settles the dispatch
 * entry first and the bug board second, each put in front by inFront(), so a list that had neither
 * ends up as board, dispatch, then the configured entries. The caller's list is left unchanged.
 */
#include "engine/mcp/personal_dispatch.h"

#include <algorithm>

#include "engine/mcp/default_mcp.h"

namespace quv::personal_dispatch {

namespace {

// The second test also accepts a dispatch-marked entry under the board's name, which inFront()
// would otherwise drop for having the same name.
bool isBugBoard(const MCPServerConfig& config) {
  return config.isBugSpace() || (config.dispatch && config.name == bugsName);
}

// A new "org" entry put in front of the entries of `rest` whose name differs from its own.
std::vector<MCPServerConfig> inFront(MCPServerConfig entry, const std::vector<MCPServerConfig>& rest) {
  std::vector<MCPServerConfig> out{entry};
  std::copy_if(rest.begin(), rest.end(), std::back_inserter(out),
               [&](const MCPServerConfig& config) { return config.name != entry.name; });
  return out;
}

MCPServerConfig entry(std::string_view entryName, std::string url, bool dispatch) {
  MCPServerConfig config{.name = std::string(entryName),
                         .url = std::move(url),
                         .auth = std::string(MCPServerConfig::authOrg),
                         .dispatch = dispatch};
  config.timeout = timeout;
  return config;
}

}  // namespace

bool isValidURL(std::string_view url) { return default_mcp::isValidURL(url); }

std::optional<std::string> bugsURL(std::string_view url) {
  if (url.ends_with('/')) url.remove_suffix(1);
  if (!url.ends_with("/mcp")) return std::nullopt;
  return std::string(url) + "/bugs";
}

std::vector<MCPServerConfig> servers(const std::vector<MCPServerConfig>& configs, const std::optional<std::string>& url,
                                     bool bugs) {
  if (!url || !isValidURL(*url)) return configs;
  // The mark and the sign-in decide, not the name. A configured entry that is merely named
  // "dispatch" is replaced by the built-in one.
  const bool hasDispatch = std::any_of(configs.begin(), configs.end(), [](const MCPServerConfig& config) {
    return config.dispatch && config.usesSignIn();
  });
  std::vector<MCPServerConfig> out = hasDispatch ? configs : inFront(entry(name, *url, true), configs);
  if (!bugs) return out;
  const auto board = bugsURL(*url);
  // Looks at `out` rather than `configs`, since adding the dispatch entry may have dropped an
  // entry.
  if (!board || std::any_of(out.begin(), out.end(), isBugBoard)) return out;
  return inFront(entry(bugsName, *board, false), out);
}

}  // namespace quv::personal_dispatch
