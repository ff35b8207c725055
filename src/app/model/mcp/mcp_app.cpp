// The app-wide MCP servers: which servers the app's manager serves, what it publishes of them, and the one
// transport factory every manager of the app connects through.
#include <QtCore/QPointer>

#include <algorithm>

#include "app/model/account/texts/account_texts.h"
#include "app/model/app_model.h"
#include "app/model/mcp/mcp_model.h"
#include "app/model/mcp/mcp_texts.h"
#include "app/model/runtime/on_worker.h"
#include "core/settings/mcp_launch.h"
#include "core/settings/project_mcp.h"
#include "engine/account/quv_account.h"
#include "engine/dispatch/dispatch_tools.h"
#include "engine/localbus/local_bus_tools.h"
#include "engine/localbus/local_bus_transport.h"
#include "engine/net/http_client.h"
#include "engine/workgroups/orch_channel_setup.h"

namespace quv::app {
namespace {

// The in-process local-bus server, connected beside the app's list while the bus runs.
MCPServerConfig localServer() {
  MCPServerConfig server;
  server.name = "dispatch";
  server.local = true;
  return server;
}

// An account failure as a transport's: "not signed in" as the MCP error of that name, everything else
// passed on.
MCPFailure accountToMCP(const AccountFailure& failure) {
  if (const SignInError* signIn = failure.signIn(); signIn && signIn->kind == SignInError::Kind::notSignedIn) {
    return MCPError::notSignedIn();
  }
  return failure.modelError();
}

// Wraps the failure so that client logins and the account share one mapping to MCP errors.
MCPFailure signInToMCP(const SignInFailure& failure) { return accountToMCP(AccountFailure(failure)); }

// Placeholder rows in list order, shown until mcpChanged replaces them with the manager's own
// statuses.
std::vector<MCPServerStatus> connectingRows(const std::vector<MCPServerConfig>& servers) {
  std::vector<MCPServerStatus> rows;
  rows.reserve(servers.size());
  for (const MCPServerConfig& server : servers) {
    rows.push_back(MCPServerStatus{server.name, server.transport(), MCPServerStatus::State::connecting(), {}});
  }
  return rows;
}

}  // namespace

std::string MCPListRefusal::describe() const {
  switch (kind) {
    case Kind::managedList:
      return std::string(mcp_texts::managedList);
    case Kind::settingsFileBroken:
      return std::string(mcp_texts::settingsFileBroken);
    case Kind::writeFailed:
      // A write failure without a recorded cause gives an empty text.
      return failure ? failure->describe() : std::string();
    case Kind::invalidList:
      return problem;
  }
  return {};
}

MCPModels::MCPModels(AppModel& model, MCPOptions options) : model_(model), options_(std::move(options)) {}

MCPModels::~MCPModels() = default;

// Must run before the first reloadMCP, because connectTask takes its ticket from manager_ without
// a null check.
void MCPModels::create(const MCPClientSetup& setup) {
  setup_ = setup;
  manager_ = MCPManager::create(MCPManager::Options{
      .clientName = setup.clientName,
      .clientVersion = setup.clientVersion,
      .timeout = static_cast<double>(setup.requestTimeout.count()),
      .bugReport = BugReportDefaults{setup.product, setup.version, setup.os},
      .workgroups = DispatchTools::workgroupsSource(),
  });
}

// Null both when the tools do not exist and when they are inactive, so callers can use the result
// as a plain test for the bus.
std::shared_ptr<LocalBusTools> MCPModels::activeBusTools() const {
  auto tools = model_.topics().localBus->localTools();
  return tools && tools->isActive() ? tools : nullptr;
}

// When nobody is signed in, server stays empty and the build settings merge the configured list
// without an account server.
std::vector<MCPServerConfig> MCPModels::withAccount(const std::vector<MCPServerConfig>& configured) const {
  std::optional<SignInServer> server;
  if (auto account = model_.topics().account->signedInAccount()) server = account->server;
  const BuildSettings build = model_.state().buildSettings.with(model_.orgKey());
  return build.mcpServers(configured, server, orch_channel::attach);
}

// Reads the lists, publishes the result, then starts connecting in the background. The published
// rows therefore say "connecting" before any server has answered.
void MCPModels::reloadMCP() {
  std::optional<std::string> problem;
  std::vector<MCPServerConfig> user;
  if (auto read = model_.state().settingsFile->mcpServers()) {
    user = std::move(*read);
  } else {
    problem = read.error().describe();
  }
  std::optional<std::vector<MCPServerConfig>> managed;
  // The managed list is read only after the user's file was read, so listProblem names the first
  // failure.
  if (!problem) {
    auto found = project_mcp::managed(*model_.settings(std::nullopt));
    if (found) {
      managed = std::move(*found);
    } else {
      problem = std::string(mcp_texts::managedUnusable) + found.error().describe();
    }
  }
  listProblem = problem;
  managedMCPServers = managed;
  std::vector<MCPServerConfig> effective;
  // A managed list replaces the user's list rather than joining it: with user servers a and b and
  // a managed c, only c goes into withAccount. After a problem the effective list stays empty.
  if (!problem) effective = withAccount(managed ? *managed : user);
  userMCPServers = std::move(user);
  effectiveServers = effective;
  // The cached names are computed from the two lists assigned above, so they must be dropped
  // whenever those lists change.
  builtIn_.reset();
  mcpStatuses = connectingRows(effective);

  model_.topics().dispatch->readDispatchNames();
  model_.topics().dispatch->setupDispatch();

  // Must follow the assignment of effectiveServers, from which mcpOpener collects the client
  // logins. The opener keeps the account and logins of this moment; a later sign-in takes effect
  // only in an opener built afterwards.
  mcp_transports::Open open = mcpOpener(model_.env().home);
  std::vector<MCPServerConfig> list = std::move(effective);
  // The bus server joins only the list to connect, not effectiveServers, which is why
  // builtInMCPNames adds its name separately.
  if (activeBusTools()) list.push_back(localServer());
  connectTask(std::move(list), std::move(open));

  std::vector<std::string> folders;
  // The folder names are copied first, so refreshing a folder cannot disturb the walk over the
  // published state. The selected session's folder is added if it is not yet among them.
  for (const auto& [folder, state] : *projectMCPState) folders.push_back(folder);
  if (auto meta = model_.selectedMeta(); meta && std::ranges::find(folders, meta->cwd) == folders.end()) {
    folders.push_back(meta->cwd);
  }
  for (const std::string& folder : folders) refreshProjectMCP(folder);
}

QCoro::Task<> MCPModels::connectTask(std::vector<MCPServerConfig> list, mcp_transports::Open open) {
  QPointer self(this);
  // Workers may start two reloads' connects in either order: the ticket keeps the later reload's list.
  auto work = [manager = manager_, list = std::move(list), open = std::move(open),
               ticket = manager_->connectTicket()](std::stop_token) { manager->connect(list, open, ticket); };
  // The work holds the manager and its own list and never touches the model, which may be
  // destroyed while this waits. That is why self is tested before any member is used again.
  co_await onWorker(*model_.env().workers, this, std::move(work));
  if (!self) co_return;
  // The order matters: watchMCPConnections judges by mcpStatuses, which mcpChanged has just
  // refreshed.
  mcpChanged();
  watchMCPConnections();
}

void MCPModels::mcpChanged() {
  mcpStatuses = manager_->statuses();
  mcpWarnings = manager_->warnings();
  mcpTools_ = manager_->tools();
  model_.topics().account->warmWrapper();
}

bool MCPModels::anyFailed() const {
  return std::ranges::any_of(*mcpStatuses, [](const MCPServerStatus& status) {
    return status.state.kind == MCPServerStatus::Kind::failed;
  });
}

// A single failed server is enough to hand over to the reconnector. Only when none has failed is
// it stopped and the connection marked as good.
void MCPModels::watchMCPConnections() {
  if (anyFailed()) {
    mcpReconnector().connectionLost();
    return;
  }
  mcpReconnector().stop();
  model_.connection().set(account_texts::mcpConnection, true);
}

// Built-in means served but not in the user's own list. With user server a, effective servers a
// and b, and an active bus, the result is b and "dispatch".
MCPModels::Names MCPModels::builtInMCPNames() const {
  const bool bus = activeBusTools() != nullptr;
  // The bus can start or stop between reloads, so the cache holds only for the bus state it was
  // computed with.
  if (builtIn_ && builtIn_->first == bus) return builtIn_->second;
  Names user;
  for (const MCPServerConfig& server : *userMCPServers) user.insert(server.name);
  Names names;
  for (const MCPServerConfig& server : *effectiveServers) {
    if (!user.contains(server.name)) names.insert(server.name);
  }
  if (bus && !user.contains(localServer().name)) names.insert(localServer().name);
  // Replaces a set cached for the other bus state.
  builtIn_.emplace(bus, names);
  return names;
}

// Creates one login per client id, so servers with the same id share it. Servers without an id are
// skipped, and without a signed-in account the map is empty.
MCPModels::Logins MCPModels::clientLogins() const {
  Logins logins;
  auto account = model_.topics().account->signedInAccount();
  if (!account) return logins;
  for (const MCPServerConfig& server : *effectiveServers) {
    if (server.authClientID.empty() || logins.contains(server.authClientID)) continue;
    logins.emplace(server.authClientID,
                   std::make_shared<ClientLogin>(server.authClientID, account->server, model_.secrets(),
                                                 std::make_shared<CurlHTTPClient>(std::chrono::seconds(15)),
                                                 model_.env().clock));
  }
  return logins;
}

// Derived from clientLogins, so it names secrets only for the current effective servers and is
// empty when signed out.
std::vector<std::string> MCPModels::clientLoginSecrets() const {
  std::vector<std::string> names;
  for (const auto& [clientID, login] : clientLogins()) names.push_back(ClientLogin::secretName(clientID));
  return names;
}

// The returned function may be called on a worker thread, so it captures shared objects and values
// but never this. Account and client failures are turned into MCP failures inside the token
// sources.
mcp_transports::Open MCPModels::mcpOpener(const std::string& directory) const {
  mcp_transports::OpenerOptions options;
  // Signed out, both token functions stay unset.
  if (auto account = model_.topics().account->signedInAccount()) {
    options.token = [account](std::stop_token stop) -> std::expected<std::string, MCPFailure> {
      auto token = account->accessToken(stop);
      if (!token) return std::unexpected(accountToMCP(token.error()));
      return std::move(*token);
    };
    options.renewToken = [account](std::stop_token stop) -> std::expected<void, MCPFailure> {
      auto renewed = account->renewAccessToken(stop);
      if (!renewed) return std::unexpected(accountToMCP(renewed.error()));
      return {};
    };
  }
  const std::optional<std::string> shell = options_.accountShell ? options_.accountShell() : mcp_launch::accountShell();
  options.launch = mcp_launch::loginShell(model_.env().environment, shell);
  options.clientToken = [logins = clientLogins()](const std::string& clientID) -> MCPHTTPTransport::TokenSource {
    const auto found = logins.find(clientID);
    // An empty source means the server has no client token to use. The sign-in is checked at each
    // request for a source, so one completed later on the same login is noticed.
    if (found == logins.end() || !found->second->hasSignIn()) return {};
    return [login = found->second](std::stop_token stop) -> std::expected<std::string, MCPFailure> {
      auto token = login->accessToken(stop);
      if (!token) return std::unexpected(signInToMCP(token.error()));
      return std::move(*token);
    };
  };
  options.directory = std::filesystem::path(directory);
  const std::shared_ptr<DispatchHeaders> headers = model_.dispatchHeaders();
  // The headers are worked out per call, for the session that is calling, instead of being fixed
  // when the transport opens.
  options.dispatchHeaders = [headers](const std::optional<std::string>& calling) { return headers->current(calling); };

  mcp_transports::Open plain = mcp_transports::opener(std::move(options));
  return [plain = std::move(plain), tools = model_.topics().localBus->localTools(),
          headers](const MCPServerConfig& server) -> std::expected<std::shared_ptr<MCPTransport>, MCPFailure> {
    // Only a local server is routed to the bus tools. If they were absent when the opener was
    // built, it fails as closed, while other servers still connect through the plain opener.
    if (!server.local) return plain(server);
    if (!tools) return std::unexpected(MCPError::closed(std::string(mcp_texts::busStopped)));
    auto caller = [headers](const std::optional<std::string>& calling) {
      return LocalBusTools::caller(*headers, calling);
    };
    return std::make_shared<LocalBusTransport>(tools, std::move(caller));
  };
}

// The returned function shares ownership of the manager, so it can run after this object is gone.
// It is empty if create never ran, so test it before calling.
std::function<void()> MCPModels::closeAllMCP(std::chrono::seconds remoteWithin) {
  if (!manager_) return {};
  return [manager = manager_, within = static_cast<double>(remoteWithin.count())] { manager->closeAll(within); };
}

}  // namespace quv::app
