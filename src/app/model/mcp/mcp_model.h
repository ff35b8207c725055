// The MCP topic of the app model: the app-wide MCP servers (the user's or the administrator's list with the
// signed-in account's servers, plus the in-process local-bus server while the bus runs), one manager per
// project folder that names servers of its own, the reconnection of lost app servers and the sign-in of
// servers with an OIDC client of their own, and the edits of the user's list. The managers' connects and
// closes block, so they run on the worker pool; their state reads only take a lock and run here.
#pragma once

#include <QtCore/QObject>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/model/model_topics.h"
#include "app/model/runtime/published.h"
#include "app/model/runtime/reconnector.h"
#include "core/remote/reconnect_machine.h"
#include "core/settings/app_settings_file.h"
#include "core/settings/project_mcp.h"
#include "engine/account/client_login.h"
#include "engine/mcp/mcp_manager.h"
#include "engine/mcp/mcp_transports.h"

namespace quv {
class LSPService;
}

namespace quv::app {

class AppModel;

enum class MCPField {
  mcpServers,
  userMCPServers,
  managedMCPServers,
  mcpStatuses,
  mcpWarnings,
  mcpError,
  projectMCPState,
};

// What the MCP settings page shows for one project folder.
struct ProjectMCPState {
  std::vector<MCPServerConfig> servers;  // the folder's effective list
  std::vector<MCPServerStatus> statuses;  // one row per server
  std::optional<std::string> problem;    // why the folder's list cannot be used
  friend bool operator==(const ProjectMCPState&, const ProjectMCPState&) = default;
};

using ProjectMCPStates = std::map<std::string, ProjectMCPState, std::less<>>;

// Why an edit of the user's server list did not happen.
struct MCPListRefusal {
  enum class Kind { managedList, settingsFileBroken, writeFailed, invalidList };
  Kind kind = Kind::managedList;
  std::optional<AppSettingsFile::Failure> failure;  // writeFailed
  std::string problem;                              // invalidList: why the list would not be read back
  std::string describe() const;
  friend bool operator==(const MCPListRefusal&, const MCPListRefusal&) = default;
};

struct MCPOptions {
  // The back-off jitter's unit in [0, 1] of the reconnector; none: uniformly random.
  std::function<double()> jitter;
  // The account's login shell; none: the user database's entry.
  std::function<std::optional<std::string>()> accountShell;
};

class MCPModels final : public QObject, public MCPTopic {
  Q_OBJECT
 public:
  using Tools = std::vector<std::shared_ptr<Tool>>;
  using Names = std::set<std::string, std::less<>>;
  using Logins = std::map<std::string, std::shared_ptr<ClientLogin>, std::less<>>;
  struct FolderManager {
    std::vector<MCPServerConfig> servers;
    std::shared_ptr<MCPManager> manager;
  };

  explicit MCPModels(AppModel& model, MCPOptions options = {});
  ~MCPModels() override;

  Publisher publisher;
  // `mcpServers`: the effective app-wide list, the account's servers included.
  Published<std::vector<MCPServerConfig>> effectiveServers{publisher, MCPField::mcpServers};
  Published<std::vector<MCPServerConfig>> userMCPServers{publisher, MCPField::userMCPServers};
  Published<std::optional<std::vector<MCPServerConfig>>> managedMCPServers{publisher, MCPField::managedMCPServers};
  Published<std::vector<MCPServerStatus>> mcpStatuses{publisher, MCPField::mcpStatuses};
  Published<std::vector<std::string>> mcpWarnings{publisher, MCPField::mcpWarnings};
  // `mcpError`: why the app-wide list cannot be built.
  Published<std::optional<std::string>> listProblem{publisher, MCPField::mcpError};
  Published<ProjectMCPStates> projectMCPState{publisher, MCPField::projectMCPState};

  // App-wide servers.
  void create(const MCPClientSetup& setup) override;
  void reloadMCP() override;
  // Copies the manager's statuses, warnings and tools in, then warms the wrapper again.
  void mcpChanged();
  // Hands the app servers' health to the reconnector.
  void watchMCPConnections();
  // The servers that do not come from the user's list.
  Names builtInMCPNames() const;
  // The sign-in clients of the servers with an OIDC client of their own, by client id; made anew per call.
  Logins clientLogins() const;
  // The transport factory every manager of the app connects through; fresh for every connect.
  mcp_transports::Open mcpOpener(const std::string& directory) const;
  const Tools& mcpTools() const { return mcpTools_; }

  // Project folders.
  void refreshProjectMCP(const std::string& folder) override;
  void dropProjectMCP(const std::string& folder);
  Tools sessionMCPTools(const std::string& folder) const override;
  const std::map<std::string, FolderManager, std::less<>>& projectMCP() const { return projectMCP_; }
  const std::map<std::string, Tools, std::less<>>& projectMCPTools() const { return projectMCPTools_; }

  // Reconnection and server sign-in.
  QCoro::Task<ReconnectAttemptResult> mcpAttempt();
  Reconnector& mcpReconnector();
  void reconnectFailedMCP() override;
  void reconnectSignedInMCP() override;
  void stopMCPReconnecting() override;
  void startClientLogin(const MCPServerConfig& server);

  // List edits and the settings file.
  std::expected<void, MCPListRefusal> addMCPServer(const MCPServerConfig& server);
  std::expected<void, MCPListRefusal> removeMCPServer(const std::string& name);
  void openSettingsFile();

  // Language servers, one service per working folder, kept while the folder's "lsp" value stays equal.
  struct LSPEntry {
    std::optional<JSONValue> setting;  // the merged "lsp" value it was built from; none: no layer sets one
    std::shared_ptr<LSPService> service;  // none: no language applies
  };
  std::expected<std::shared_ptr<DiagnosticsService>, std::string> lspService(const std::string& folder) override;
  std::string lspStatus(const std::string& folder) override;
  std::optional<std::string> lspProblem(const std::string& folder) override;
  std::function<void()> closeLSP() override;
  const std::map<std::string, LSPEntry, std::less<>>& lspServices() const { return lspServices_; }

  // MCPTopic.
  std::function<void()> closeAllMCP(std::chrono::seconds remoteWithin) override;
  std::function<void()> closeProjectMCP() override;
  std::vector<std::string> clientLoginSecrets() const override;
  std::shared_ptr<MCPManager> mcp() const override { return manager_; }
  std::vector<MCPServerConfig> mcpServers() const override { return *effectiveServers; }
  std::vector<MCPServerStatus> serverStatuses() const override { return *mcpStatuses; }
  std::optional<std::string> mcpError() const override { return *listProblem; }

 private:
  static QCoro::Task<ReconnectAttemptResult> answered(ReconnectAttemptResult result);
  QCoro::Task<> connectTask(std::vector<MCPServerConfig> list, mcp_transports::Open open);
  QCoro::Task<> projectConnectTask(std::string folder, std::shared_ptr<MCPManager> manager,
                                   std::vector<MCPServerConfig> list, mcp_transports::Open open);
  QCoro::Task<> reconnectFailedTask(mcp_transports::Open open);
  QCoro::Task<> reconnectSignedInTask(mcp_transports::Open open);
  QCoro::Task<> closeTask(std::shared_ptr<MCPManager> manager);
  void projectMCPChanged(const std::string& folder, const std::shared_ptr<MCPManager>& manager);
  // The list the account would give over a configured list, under the organisation key in force.
  std::vector<MCPServerConfig> withAccount(const std::vector<MCPServerConfig>& configured) const;
  std::shared_ptr<LocalBusTools> activeBusTools() const;
  std::expected<void, MCPListRefusal> editable() const;
  std::expected<void, MCPListRefusal> saveAndReload(const std::vector<MCPServerConfig>& list);
  bool anyFailed() const;

  AppModel& model_;
  MCPOptions options_;
  std::map<std::string, LSPEntry, std::less<>> lspServices_;
  MCPClientSetup setup_;
  std::shared_ptr<MCPManager> manager_;
  Tools mcpTools_;
  std::map<std::string, FolderManager, std::less<>> projectMCP_;
  std::map<std::string, Tools, std::less<>> projectMCPTools_;
  // What each folder's settings said, with the settings it was read from: the settings cache hands out the
  // same object while no file changed, so an unchanged folder is not parsed again.
  struct FolderRead {
    std::shared_ptr<const LoadedSettings> settings;
    project_mcp::List list;
  };
  std::map<std::string, FolderRead, std::less<>> folderReads_;
  // The built-in names, kept until the lists or the local bus change.
  mutable std::optional<std::pair<bool, Names>> builtIn_;
  std::unique_ptr<Reconnector> reconnector_;
};

}  // namespace quv::app
