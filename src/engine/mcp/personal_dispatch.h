// The personal dispatch service's servers: "dispatch" and its bug board "dispatch-bugs", both reached at
// one dispatch address, and how they join a server list. No other default server may take their names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/mcp/mcp_server_config.h"

namespace quv::personal_dispatch {

inline constexpr std::string_view name = "dispatch";
inline constexpr std::string_view bugsName = "dispatch-bugs";
// The time limit of both entries, in seconds.
inline constexpr double timeout = 3;

// The rule of default server addresses: "https://", something after it, URL-safe throughout.
bool isValidURL(std::string_view url);

// The bug board of a dispatch address: one trailing "/" removed, then "/bugs" after a final "/mcp".
std::optional<std::string> bugsURL(std::string_view url);

// `configs` with the dispatch entry in front unless one is there already (an "org" entry marked dispatch),
// and, when `bugs` is set and the address has a bug board, the bug-board entry in front of that unless one
// is there. An absent or invalid address changes nothing.
std::vector<MCPServerConfig> servers(const std::vector<MCPServerConfig>& configs, const std::optional<std::string>& url,
                                     bool bugs);

}  // namespace quv::personal_dispatch
