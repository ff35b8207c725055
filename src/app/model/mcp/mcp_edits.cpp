// Edits of the user's own MCP server list, and opening the user's settings file for editing by hand.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QUrl>

#include "app/model/app_model.h"
#include "app/model/mcp/mcp_model.h"
#include "app/model/runtime/opener.h"
#include "engine/mcp/mcp_config.h"

namespace quv::app {

std::expected<void, MCPListRefusal> MCPModels::editable() const {
  if (*managedMCPServers) return std::unexpected(MCPListRefusal{MCPListRefusal::Kind::managedList, std::nullopt});
  if (*listProblem) return std::unexpected(MCPListRefusal{MCPListRefusal::Kind::settingsFileBroken, std::nullopt});
  return {};
}

std::expected<void, MCPListRefusal> MCPModels::saveAndReload(const std::vector<MCPServerConfig>& list) {
  if (auto saved = model_.state().settingsFile->save(list); !saved) {
    return std::unexpected(MCPListRefusal{MCPListRefusal::Kind::writeFailed, saved.error()});
  }
  reloadMCP();
  return {};
}

std::expected<void, MCPListRefusal> MCPModels::addMCPServer(const MCPServerConfig& server) {
  if (auto refused = editable(); !refused) return refused;
  std::vector<MCPServerConfig> list = *userMCPServers;
  list.push_back(server);
  // A list the next reload would refuse (a name already taken) is never written: it would take every app
  // server away until the file is fixed by hand.
  JSONArray written;
  for (const MCPServerConfig& entry : list) written.push_back(entry.json());
  if (auto parsed = mcp_config::parse(JSONValue(std::move(written))); !parsed) {
    return std::unexpected(MCPListRefusal{MCPListRefusal::Kind::invalidList, std::nullopt, parsed.error().message});
  }
  return saveAndReload(list);
}

std::expected<void, MCPListRefusal> MCPModels::removeMCPServer(const std::string& name) {
  if (auto refused = editable(); !refused) return refused;
  std::vector<MCPServerConfig> list = *userMCPServers;
  std::erase_if(list, [&](const MCPServerConfig& server) { return server.name == name; });
  return saveAndReload(list);
}

void MCPModels::openSettingsFile() {
  const std::filesystem::path& path = model_.state().settingsFile->url();
  (void)files::ensureFolder(path.parent_path(), 0700);
  // Only a file that is not there yet is made; an existing one (or a link in its place) is never touched.
  if (auto made = files::openNoFollow(path, O_WRONLY | O_CREAT | O_EXCL, 0600)) {
    const std::string_view text = AppSettingsFile::templateText;
    (void)::fchmod(made->get(), 0600);
    (void)!::write(made->get(), text.data(), text.size());
  }
  if (model_.env().opener) {
    model_.env().opener->openUrl(QUrl::fromLocalFile(QString::fromStdString(path.string())));
  }
}

}  // namespace quv::app
