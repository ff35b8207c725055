/*
 * Shows the MCP settings page or the add-server sheet over a model that connects to the servers
 * named in settings files. The constructor writes those files, makes the model with a real MCP
 * topic among recording ones, and waits for the connections to settle. For the page state it then
 * adds made-up servers, statuses and dispatch values to the live ones. mcp_ points at the topic
 * handed to the model, and the destructor uses it to close the connections.
 */
#include "mcp_page_window.h"

#include <QtWidgets/QVBoxLayout>

#include "app/model/app_model.h"
#include "app/model/dispatch/dispatch_model.h"
#include "app/model/mcp/mcp_model.h"
#include "app/settings/add_mcp_server.h"
#include "app/settings/mcp_server_rows.h"
#include "app/settings/mcp_settings.h"
#include "engine/base/files.h"
#include "engine/mcp/everything_server.h"
#include "support/app/event_loop.h"
#include "support/app/recording_topics.h"
#include "support/loopback_port.h"

namespace quv::scenarios {

using State = MCPPageWindow::State;

namespace {

MCPServerConfig http(std::string name, std::string url) {
  return MCPServerConfig{.name = std::move(name), .url = std::move(url)};
}

// Describes a server's status without any connection behind it; the transport is fixed to http.
MCPServerStatus status(std::string name, MCPServerStatus::State state, std::vector<std::string> tools = {}) {
  return MCPServerStatus{std::move(name), MCPServerConfig::Transport::http, std::move(state), std::move(tools)};
}

}  // namespace

MCPPageWindow::MCPPageWindow(Context& context, State state, QWidget* parent) : QWidget(parent) {
  test::TestEnv& t = context.model;
  t.env.paths.managedSettings = t.home.path() / "etc" / "managed-settings.json";
  // Nothing should be listening on this port, so connecting to the tickets server fails at once.
  const std::string refused = "http://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()) + "/mcp";
  const std::optional<std::string> node = test::findNode();
  std::string servers;
  // The everything server is named only in the page state, and only when both node and the
  // server's script are found. Its entry ends with a comma so that the tickets entry can follow it
  // in the JSON list.
  if (state == State::page && node && std::filesystem::exists(test::everythingServer)) {
    servers = R"({"name": "everything", "command": ")" + *node + R"(", "args": [")" +
              test::everythingServer.string() + R"("]}, )";
  }
  servers += R"({"name": "tickets", "url": ")" + refused + R"("})";
  (void)files::writeAtomically(t.env.paths.dataRoot / "settings.json", R"({"mcp_servers": [)" + servers + "]}");
  if (state == State::managed) {
    std::filesystem::create_directories(t.env.paths.managedSettings.parent_path());
    (void)files::writeAtomically(t.env.paths.managedSettings,
                                 R"({"mcp_servers": [{"name": "corp-wiki", "url": "https://wiki.corp.example/mcp"}]})",
                                 0644);
  }

  app::DispatchModel* dispatch = nullptr;
  // dispatch is an out value: null here, and read only in the page state, once the model has been
  // made.
  auto topics = test::recordingTopicsWithDispatch({}, &dispatch);
  model_ = std::make_unique<app::AppModel>(t.env, [&](app::AppModel& m) {
    app::ModelTopics made = topics(m);
    // The constant jitter keeps the retry delay the same on each run, and the fixed shell keeps
    // the user's own login shell out of the result.
    auto mcp = std::make_unique<app::MCPModels>(
        m, app::MCPOptions{.jitter = [] { return 0.5; }, .accountShell = [] { return std::string("/bin/bash"); }});
    // Taken before the move, which leaves the local pointer empty.
    mcp_ = mcp.get();
    made.mcp = std::move(mcp);
    return made;
  });
  test::pumpUntil(
      [&] {
        // One connecting row is enough to keep waiting; an empty list counts as settled.
        for (const auto& row : *mcp_->mcpStatuses) {
          if (row.state.kind == MCPServerStatus::Kind::connecting) return false;
        }
        return true;
      },
      std::chrono::seconds(60));
  // A failed server is retried once at once; the next retry waits on the scenario's clock, which stands.
  if (state != State::add) {
    // The add state skips this wait, as it draws the sheet and not the servers' rows.
    test::pumpUntil([&] { return mcp_->mcpReconnector().phase() == ReconnectMachine::Phase::waiting; },
                    std::chrono::seconds(30));
  }

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  if (state == State::add) {
    auto* sheet = new app::AddMCPServer(*model_, context.view);
    // The name contains spaces, so that add() below refuses it and the sheet is drawn with its
    // message.
    sheet->nameField()->setText(QStringLiteral("my  server"));
    sheet->setHTTP(false);
    sheet->addressField()->setText(QStringLiteral("npx"));
    sheet->argumentsField()->setText(QStringLiteral("-y \"@modelcontextprotocol/server-everything\""));
    sheet->add();
    // Drawn inside this window rather than as a dialog of its own.
    sheet->setWindowFlags(Qt::Widget);
    column->addWidget(sheet, 0, Qt::AlignLeft | Qt::AlignTop);
    column->addStretch(1);
    return;
  }

  if (state == State::page) {
    // What a signed-in account and a project folder add beside the user's own servers.
    MCPServerConfig board = http("board", "https://dispatch.quv.example/mcp");
    board.auth = "org";
    board.dispatch = true;
    MCPServerConfig rag = http("rag", "https://rag.quv.example/mcp");
    rag.auth = "org";
    // Each list is copied, extended and assigned back whole, so the rows from the real connections
    // stay beside the made-up ones. rag joins only the effective servers, while board also joins
    // the user's own.
    auto effective = *mcp_->effectiveServers;
    effective.push_back(rag);
    auto statuses = *mcp_->mcpStatuses;
    statuses.push_back(status("rag", MCPServerStatus::State::connected(), {"mcp__rag__search", "mcp__rag__fetch"}));
    auto user = *mcp_->userMCPServers;
    user.push_back(board);
    effective.push_back(board);
    statuses.push_back(status("board", MCPServerStatus::State::connected(),
                              {"mcp__board__dispatch_send", "mcp__board__dispatch_inbox"}));
    mcp_->userMCPServers = user;
    mcp_->effectiveServers = effective;
    mcp_->mcpStatuses = statuses;
    mcp_->mcpWarnings = std::vector<std::string>{
        "mcp: tool echo of server tickets left out: its name mcp__tickets__echo is already used by tool echo of "
        "server tickets"};
    // The path serves only as the key of the project's entry; the folder itself is not created.
    const std::string project = (t.home.path() / "src" / "billing").string();
    mcp_->projectMCPState = app::ProjectMCPStates{
        {project, app::ProjectMCPState{.servers = {http("ledger", "http://127.0.0.1:7400/mcp")},
                                       .statuses = {status("ledger", MCPServerStatus::State::connected(),
                                                           {"mcp__ledger__balance"})}}}};
    dispatch->dispatchSession = DispatchSession{.id = "a1b2c3d4e5", .agent = "builder", .workspace = "billing"};
    dispatch->dispatchLink = DispatchLink::online;
    dispatch->dispatchUnread = 2;
  }
  auto* page = new app::MCPSettings(*model_, context.view);
  column->addWidget(page);
  // Lets pending events run before a row is looked up.
  test::pumpTurns(3);
  // The row is missing when node or the script was not found. Otherwise the click opens its tool
  // list.
  if (auto* everything = page->appRows()->row("everything")) everything->toolsToggle()->click();
  test::pumpTurns(2);
}

// Runs while model_ still exists, since members are destroyed after this body. Each call returns a
// function that may be empty, hence the tests, and calling it does the closing: project servers
// first, then the rest.
MCPPageWindow::~MCPPageWindow() {
  if (mcp_) {
    if (auto close = mcp_->closeProjectMCP()) close();
    if (auto close = mcp_->closeAllMCP(std::chrono::seconds(0))) close();
  }
}

}  // namespace quv::scenarios
