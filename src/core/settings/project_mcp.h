// ProjectMCP: which MCP servers a folder's sessions use. The managed layer may dictate the app-level list;
// a project (or its personal file) may name its own list, which replaces the app-level servers except the
// built-in ones, whose tools still reach the folder's sessions.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/settings/loaded_settings.h"
#include "engine/foundation/tool.h"
#include "engine/mcp/mcp_config.h"
#include "engine/mcp/mcp_server_config.h"

namespace quv::project_mcp {

using BuiltInNames = std::set<std::string, std::less<>>;

// The folder's own servers that are not disabled, in file order (possibly none).
struct Project {
  std::vector<MCPServerConfig> servers;
  friend bool operator==(const Project&, const Project&) = default;
};
// The folder's own list does not parse: the parser's message.
struct Broken {
  std::string message;
  friend bool operator==(const Broken&, const Broken&) = default;
};
// No list of the folder's own: the app-level servers.
struct App {
  friend bool operator==(const App&, const App&) = default;
};
using List = std::variant<Project, Broken, App>;

// The managed layer's servers, disabled ones included, when it is the layer that decides "mcp_servers";
// nothing otherwise. Fails with the parser's error.
std::expected<std::optional<std::vector<MCPServerConfig>>, MCPConfigError> managed(const LoadedSettings& settings);
// Project or Broken when the project or local layer decides "mcp_servers" (that layer's list alone);
// App otherwise.
List list(const LoadedSettings& settings);
// The servers whose names are not built in.
std::vector<MCPServerConfig> servers(const std::vector<MCPServerConfig>& servers, const BuiltInNames& builtIn);
// The project's tools, then the app's MCP tools of built-in servers.
std::vector<std::shared_ptr<Tool>> tools(const std::vector<std::shared_ptr<Tool>>& project,
                                         const std::vector<std::shared_ptr<Tool>>& app, const BuiltInNames& builtIn);

}  // namespace quv::project_mcp
