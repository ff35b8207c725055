/*
 * Works out which MCP servers and tools apply from the layer that decides "mcp_servers", reading
 * that layer's own value and never a merge of several. managed and list ask the same question for
 * different layers, so at most one of them finds a list for the same settings. servers and tools
 * then split by built-in name: one drops the built-in servers, the other brings their tools back
 * beside the project's.
 */
#include "core/settings/project_mcp.h"

#include "engine/mcp/mcp_tool.h"

namespace quv::project_mcp {

namespace {

const SettingsKeyPath key{"mcp_servers"};

std::optional<JSONValue> layerValue(const LoadedSettings& settings, SettingsLayer layer) {
  const auto own = settings.layers.find(layer);
  if (own == settings.layers.end()) return std::nullopt;
  const JSONValue* value = LoadedSettings::find(key, own->second);
  return value ? std::optional<JSONValue>(*value) : std::nullopt;
}

}  // namespace

// An empty optional means that the managed layer does not decide; an empty vector means that it
// decides on no servers.
std::expected<std::optional<std::vector<MCPServerConfig>>, MCPConfigError> managed(const LoadedSettings& settings) {
  if (settings.layer(key) != SettingsLayer::managed) return std::nullopt;
  auto parsed = mcp_config::parse(layerValue(settings, SettingsLayer::managed));
  if (!parsed) return std::unexpected(parsed.error());
  return std::move(*parsed);
}

List list(const LoadedSettings& settings) {
  const auto deciding = settings.layer(key);
  // No deciding layer at all also ends here, since an empty optional differs from both values.
  if (deciding != SettingsLayer::project && deciding != SettingsLayer::local) return App{};
  auto parsed = mcp_config::parse(layerValue(settings, *deciding));
  if (!parsed) return Broken{parsed.error().message};
  // If every server is disabled, the result is a Project without servers, not App, so the
  // app-level list stays replaced.
  Project project;
  for (MCPServerConfig& server : *parsed) {
    if (!server.disabled) project.servers.push_back(std::move(server));
  }
  return project;
}

std::vector<MCPServerConfig> servers(const std::vector<MCPServerConfig>& all, const BuiltInNames& builtIn) {
  std::vector<MCPServerConfig> kept;
  for (const MCPServerConfig& server : all) {
    if (!builtIn.contains(server.name)) kept.push_back(server);
  }
  return kept;
}

std::vector<std::shared_ptr<Tool>> tools(const std::vector<std::shared_ptr<Tool>>& project,
                                         const std::vector<std::shared_ptr<Tool>>& app, const BuiltInNames& builtIn) {
  std::vector<std::shared_ptr<Tool>> result = project;
  for (const std::shared_ptr<Tool>& tool : app) {
    // App tools that are not MCP tools fail the cast and are left out.
    const auto* mcp = dynamic_cast<const MCPTool*>(tool.get());
    if (mcp && builtIn.contains(mcp->server())) result.push_back(tool);
  }
  return result;
}

}  // namespace quv::project_mcp
