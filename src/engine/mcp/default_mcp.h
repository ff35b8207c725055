// Default MCP servers given by the build or an organisation as name and address pairs, the rules their
// names and addresses must meet, and how they join the user's own servers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/mcp/mcp_server_config.h"

namespace quv::default_mcp {

// The largest number of default servers one list may hold.
inline constexpr std::size_t maxServers = 16;
// The time limit of every default entry, in seconds.
inline constexpr double timeout = 3;
// The names under which the build's personal voice and retrieval servers are offered.
inline constexpr std::string_view voiceName = "voice";
inline constexpr std::string_view ragName = "rag";

struct Server {
  std::string name;
  std::string url;
  bool operator==(const Server&) const = default;
};

// A name starts with an ASCII letter or digit, has at most 64 bytes of ASCII letters, digits, ".", "_"
// and "-", is not one of the personal dispatch names, and its tool names stay unambiguous: its sanitized
// form holds no "__" and does not end in "_".
bool isValidName(std::string_view name);

// Every scalar is an ASCII letter or digit or one of . _ : / @ % + ~ - (no query, fragment, space or
// non-ASCII character).
bool isURLSafe(std::string_view text);
// "https://" in lower case, something after it, and URL-safe throughout.
bool isValidURL(std::string_view url);

// The user's enabled servers in their order, then each valid default whose name no user entry (enabled or
// switched off) and no earlier default takes, as an "org" entry with the default time limit and mark.
std::vector<MCPServerConfig> servers(const std::vector<MCPServerConfig>& configs, const std::vector<Server>& defaults);

}  // namespace quv::default_mcp
