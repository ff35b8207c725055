// Per-folder MCP managers: a folder whose own settings name MCP servers gets a manager of its own, started in
// that folder; its sessions get those servers' tools and the app's built-in ones. Folders are keyed by the
// session's working-folder text exactly as stored.
#include <QtCore/QPointer>

#include "app/model/app_model.h"
#include "app/model/mcp/mcp_model.h"
#include "app/model/runtime/on_worker.h"
#include "core/settings/project_mcp.h"

namespace quv::app {

// Settles the folder into one of three outcomes: a broken list, no list of its own, or a list to
// connect. Each outcome brings projectMCP_, projectMCPTools_ and projectMCPState into line, and
// published state is modified only when it differs or a new manager starts, so repeated calls for
// an unchanged folder stay quiet.
void MCPModels::refreshProjectMCP(const std::string& folder) {
  std::shared_ptr<const LoadedSettings> loaded = model_.settings(folder);
  auto read = folderReads_.find(folder);
  // Comparing the pointers is enough: the stored FolderRead keeps the old settings object alive,
  // so a newly loaded one cannot turn up at the same address.
  if (read == folderReads_.end() || read->second.settings != loaded) {
    project_mcp::List fresh = project_mcp::list(*loaded);
    read = folderReads_.insert_or_assign(folder, FolderRead{std::move(loaded), std::move(fresh)}).first;
  }
  const project_mcp::List& list = read->second.list;
  if (const auto* broken = std::get_if<project_mcp::Broken>(&list)) {
    dropProjectMCP(folder);
    // An empty entry is not the same as no entry. With one, sessionMCPTools still goes through
    // project_mcp::tools; without one, the folder's sessions would get the whole of mcpTools_.
    projectMCPTools_[folder] = {};
    ProjectMCPState state{{}, {}, broken->message};
    const auto found = projectMCPState->find(folder);
    if (found == projectMCPState->end() || found->second != state) {
      projectMCPState.modify([&](auto& states) { states[folder] = std::move(state); });
    }
    return;
  }
  const auto* own = std::get_if<project_mcp::Project>(&list);
  if (!own) {
    dropProjectMCP(folder);
    projectMCPTools_.erase(folder);
    if (projectMCPState->contains(folder)) projectMCPState.modify([&](auto& states) { states.erase(folder); });
    return;
  }
  std::vector<MCPServerConfig> servers = project_mcp::servers(own->servers, builtInMCPNames());
  // An equal list keeps its running manager, even if some of its servers failed to connect. A
  // folder coming back from a broken list has no manager left, so it goes on and gets a new one.
  if (const auto running = projectMCP_.find(folder); running != projectMCP_.end() && running->second.servers == servers) {
    return;
  }
  dropProjectMCP(folder);
  projectMCPTools_.erase(folder);

  auto manager = MCPManager::create(MCPManager::Options{
      .clientName = setup_.clientName,
      .clientVersion = setup_.clientVersion,
      .timeout = static_cast<double>(setup_.requestTimeout.count()),
      .bugReport = std::nullopt,
      .dispatchFilter = manager_ ? manager_->dispatchFilter() : std::make_shared<MCPCallFilter>(),
      .localFilter = std::make_shared<MCPCallFilter>(),
  });
  // Registered before the connect starts, because projectMCPChanged accepts results only from the
  // manager stored here. Until then the folder has no tools of its own and shows a connecting row
  // for each server.
  projectMCP_[folder] = FolderManager{servers, manager};
  projectMCPTools_[folder] = {};
  std::vector<MCPServerStatus> rows;
  for (const MCPServerConfig& server : servers) {
    rows.push_back(MCPServerStatus{server.name, server.transport(), MCPServerStatus::State::connecting(), {}});
  }
  projectMCPState.modify([&](auto& states) { states[folder] = ProjectMCPState{servers, std::move(rows), std::nullopt}; });
  projectConnectTask(folder, std::move(manager), std::move(servers), mcpOpener(folder));
}

// Connects on a worker and publishes back here. The work takes its own copies of the list and
// manager, so dropping the folder meanwhile cannot free what the connect is using.
QCoro::Task<> MCPModels::projectConnectTask(std::string folder, std::shared_ptr<MCPManager> manager,
                                            std::vector<MCPServerConfig> list, mcp_transports::Open open) {
  QPointer self(this);
  auto work = [manager, list = std::move(list), open = std::move(open)](std::stop_token) { manager->connect(list, open); };
  co_await onWorker(*model_.env().workers, this, std::move(work));
  if (!self) co_return;
  projectMCPChanged(folder, manager);
}

void MCPModels::projectMCPChanged(const std::string& folder, const std::shared_ptr<MCPManager>& manager) {
  // A folder refreshed or dropped meanwhile has another manager, or none: this one's results are stale.
  const auto entry = projectMCP_.find(folder);
  if (entry == projectMCP_.end() || entry->second.manager != manager) return;
  projectMCPTools_[folder] = manager->tools();
  ProjectMCPState state{entry->second.servers, manager->statuses(), std::nullopt};
  projectMCPState.modify([&](auto& states) { states[folder] = std::move(state); });
  model_.topics().account->warmWrapper();
}

// Takes the folder's manager out of the map at once and closes it in the background. The folder's
// tools and published state stay as they were; refreshProjectMCP sets or erases them itself after
// the call.
void MCPModels::dropProjectMCP(const std::string& folder) {
  const auto entry = projectMCP_.find(folder);
  if (entry == projectMCP_.end()) return;
  std::shared_ptr<MCPManager> manager = std::move(entry->second.manager);
  projectMCP_.erase(entry);
  closeTask(std::move(manager));
}

// The work owns the manager until closeAll returns. Nothing of this object is used after the wait,
// so no QPointer check is needed.
QCoro::Task<> MCPModels::closeTask(std::shared_ptr<MCPManager> manager) {
  auto work = [manager = std::move(manager)](std::stop_token) { manager->closeAll(MCPManager::closeWithin); };
  co_await onWorker(*model_.env().workers, this, std::move(work));
}

MCPModels::Tools MCPModels::sessionMCPTools(const std::string& folder) const {
  const auto found = projectMCPTools_.find(folder);
  if (found == projectMCPTools_.end()) return mcpTools_;
  return project_mcp::tools(found->second, mcpTools_, builtInMCPNames());
}

// Empties the map right away, so a connect that finishes later finds no entry in projectMCPChanged
// and publishes nothing. The returned function owns the managers and closes them one after
// another.
std::function<void()> MCPModels::closeProjectMCP() {
  std::vector<std::shared_ptr<MCPManager>> managers;
  for (auto& [folder, entry] : projectMCP_) managers.push_back(std::move(entry.manager));
  projectMCP_.clear();
  if (managers.empty()) return {};
  return [managers = std::move(managers)] {
    for (const auto& manager : managers) manager->closeAll(MCPManager::closeWithin);
  };
}

}  // namespace quv::app
