// The dispatch topic signed in through the fake account service, with the fake dispatch server (MCP, presence,
// push streams, bug board) as the app's dispatch server, "session_remote" on, and the model's manual clock.
// The MCP, local-bus and loops topics are small stand-ins that keep what the dispatch side asks of them.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <map>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "account_rig.h"
#include "app/model/dispatch/dispatch_model.h"
#include "core/workspace/workspace.h"
#include "engine/account/file_secret_store.h"
#include "engine/dispatch/dispatch_tools.h"
#include "engine/localbus/local_bus_tools.h"
#include "engine/mcp/mcp_manager.h"
#include "engine/mcp/mcp_transports.h"
#include "support/fake_dispatch_server.h"

namespace quv::app {

inline constexpr std::string_view dispatchToken = "at-1";

// The app's MCP servers: the fake's dispatch server and bug board, reached with the account's token and the
// model's dispatch headers.
class RigMCP final : public MCPTopic {
 public:
  RigMCP(AppModel& model, std::vector<MCPServerConfig> servers) : model_(model), servers_(std::move(servers)) {}

  void create(const MCPClientSetup& setup) override {
    manager_ = MCPManager::create({.clientName = setup.clientName,
                                   .clientVersion = setup.clientVersion,
                                   .workgroups = DispatchTools::workgroupsSource()});
  }
  void reloadMCP() override {
    connect(servers_);
    model_.topics().dispatch->readDispatchNames();
    model_.topics().dispatch->setupDispatch();
  }
  // Connects the manager to `servers` with the account's token and the model's dispatch headers; blocks until
  // every server connected or failed (any thread).
  void connect(const std::vector<MCPServerConfig>& servers) {
    mcp_transports::OpenerOptions options;
    options.token = [](std::stop_token) -> std::expected<std::string, MCPFailure> {
      return std::string(dispatchToken);
    };
    options.dispatchHeaders = [headers = model_.dispatchHeaders()](const std::optional<std::string>& calling) {
      return headers->current(calling);
    };
    manager_->connect(servers, mcp_transports::opener(std::move(options)));
  }
  void refreshProjectMCP(const std::string&) override {}
  std::vector<std::shared_ptr<Tool>> sessionMCPTools(const std::string&) const override {
    return offersTools && manager_ ? manager_->tools() : std::vector<std::shared_ptr<Tool>>{};
  }
  void reconnectSignedInMCP() override {}
  std::vector<std::string> clientLoginSecrets() const override { return {}; }
  std::shared_ptr<MCPManager> mcp() const override { return manager_; }
  std::vector<MCPServerConfig> mcpServers() const override { return servers_; }
  std::optional<std::string> mcpError() const override { return error; }

  std::optional<std::string> error;
  // Whether sessions' runs are offered the servers' tools.
  bool offersTools = false;
  std::vector<MCPServerConfig>& servers() { return servers_; }
  ~RigMCP() override {
    if (manager_) manager_->closeAll();
  }

 private:
  AppModel& model_;
  std::vector<MCPServerConfig> servers_;
  std::shared_ptr<MCPManager> manager_;
};

// The local bus as the dispatch side sees it: its tools (an endpoint attached by the test) and whether it runs.
class RigBus final : public LocalBusTopic {
 public:
  void create(const std::string&) override {}
  void startLocalBus() override {}
  void syncBus() override { ++syncs; }
  std::shared_ptr<LocalBusTools> localTools() const override { return tools; }
  bool busRunning() const override { return running; }

  std::shared_ptr<LocalBusTools> tools;
  bool running = false;
  int syncs = 0;
};

// The automatic workgroup requests' maps and the checks asked of them.
class RigLoops final : public LoopsTopic {
 public:
  bool workgroupKnows(const std::string& session, const std::string& id) const override {
    if (seen.contains(session + "/" + id)) return true;
    const auto found = pushed.find(session);
    if (found == pushed.end()) return false;
    for (const auto& message : found->second) {
      if (message.id == id) return true;
    }
    return false;
  }
  void addWorkgroupPushed(const std::string& session, const DispatchMessage& message) override {
    pushed[session].push_back(message);
  }
  void workgroupAutoCheck(const std::string& session, bool pushedNow) override {
    checks.push_back(session + (pushedNow ? " pushed" : " unread"));
  }
  void workgroupExpired(const std::string& session, const std::string& text) override {
    expired.push_back(session + " " + text);
  }

  std::set<std::string> seen;  // "session/id"
  std::map<std::string, std::vector<DispatchMessage>> pushed;
  std::vector<std::string> checks;
  std::vector<std::string> expired;
};

// Holds the device key's load until released; counts the loads.
class KeyLoads {
 public:
  explicit KeyLoads(std::filesystem::path secrets) : store_(std::make_shared<FileSecretStore>(std::move(secrets))) {}
  void hold() {
    std::lock_guard guard(state_->lock);
    state_->held = true;
  }
  void release() {
    std::lock_guard guard(state_->lock);
    state_->held = false;
    state_->changed.notify_all();
  }
  int count() const {
    std::lock_guard guard(state_->lock);
    return state_->loads;
  }
  std::function<std::expected<DispatchModel::Keys, std::string>(const std::string&)> loader() const {
    return [state = state_, store = store_](const std::string& device) -> std::expected<DispatchModel::Keys, std::string> {
      {
        std::unique_lock guard(state->lock);
        ++state->loads;
        state->changed.wait_for(guard, std::chrono::seconds(30), [&] { return !state->held; });
      }
      auto keys = DispatchE2EKeys::load(store, device);
      if (!keys) return std::unexpected(keys.error().describe());
      return *keys;
    };
  }
  ~KeyLoads() { release(); }

 private:
  struct State {
    mutable std::mutex lock;
    std::condition_variable changed;
    bool held = false;
    int loads = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::shared_ptr<FileSecretStore> store_;
};

struct DispatchRig : AccountRig {
  test::FakeDispatchServer server{std::make_shared<test::FakeDispatchService>(), std::string(dispatchToken)};
  KeyLoads keyLoads{t->home.path() / "key-secrets"};
  DispatchOptions options;
  std::shared_ptr<LocalBusTools> busTools;  // the local bus's tools, when the test gives some
  RigMCP* mcp = nullptr;
  RigBus* bus = nullptr;
  RigLoops* loops = nullptr;
  DispatchModel* dispatch = nullptr;
  // Replaces the rig's topics with real ones before the model starts (nothing: the rig's).
  std::function<void(AppModel&, ModelTopics&)> adjust;
  // The dispatch server's address; none: the fake's.
  std::optional<std::string> dispatchURL;

  DispatchRig() {
    storeSignIn("organization", std::string(dispatchToken));
    saveServer("organization");
    writeSettings(R"({"session_remote": true})");
    options.loadKeys = keyLoads.loader();
  }
  ~DispatchRig() {
    keyLoads.release();
    if (model) {
      model.reset();
      test::pumpTurns(3);
    }
  }

  void writeSettings(std::string_view text) const {
    std::filesystem::create_directories(t->env.paths.dataRoot);
    std::ofstream(t->env.paths.dataRoot / "settings.json") << text;
  }

  static MCPServerConfig dispatchServer(std::string url) {
    MCPServerConfig config;
    config.name = "dispatch";
    config.url = std::move(url);
    config.auth = std::string(MCPServerConfig::authOrg);
    config.dispatch = true;
    return config;
  }
  static MCPServerConfig bugBoard(std::string url) {
    MCPServerConfig config;
    config.name = "bugs";
    config.url = std::move(url);
    config.auth = std::string(MCPServerConfig::authOrg);
    return config;
  }

  AppModel& make() {
    auto recording = test::recordingTopics(setup);
    model = std::make_unique<AppModel>(t->env, [&](AppModel& m) {
      ModelTopics topics = recording(m);
      auto account = std::make_unique<AccountModels>(m, AccountOptions{.jitter = [] { return 0.5; }});
      topic = account.get();
      topics.account = std::move(account);
      auto made = std::make_unique<RigMCP>(
          m, std::vector<MCPServerConfig>{dispatchServer(dispatchURL.value_or(server.url())), bugBoard(server.bugsURL())});
      mcp = made.get();
      topics.mcp = std::move(made);
      auto madeBus = std::make_unique<RigBus>();
      bus = madeBus.get();
      bus->tools = busTools;
      topics.localBus = std::move(madeBus);
      auto madeLoops = std::make_unique<RigLoops>();
      loops = madeLoops.get();
      topics.loops = std::move(madeLoops);
      auto madeDispatch = std::make_unique<DispatchModel>(m, options);
      dispatch = madeDispatch.get();
      topics.dispatch = std::move(madeDispatch);
      if (adjust) adjust(m, topics);
      return topics;
    });
    return *model;
  }
  DispatchModel& d() { return *dispatch; }
  // A session in a folder of the home, stored in the data folder.
  std::string newSession(const std::string& folder) const {
    const auto path = t->home.path() / folder;
    std::filesystem::create_directories(path);
    Workspace workspace{SessionStore(t->env.paths.dataRoot)};
    return workspace.newSession(path, "model", PermissionMode::defaultMode)->id;
  }
  SessionsAndRuns& s() { return model->state(); }

  // Makes the model, waits for the restored account and the running presence set-up.
  AppModel& makeRunning() {
    make();
    EXPECT_TRUE(test::pumpUntil([&] { return d().hasPresenceMaker(); })) << "dispatch never ran";
    return *model;
  }
  // Opens stored sessions, in order, and waits until they are announced.
  void open(const std::vector<std::string>& ids) {
    for (const auto& id : ids) model->openSession(id);
    EXPECT_TRUE(test::pumpUntil([&] {
      for (const auto& id : ids) {
        if (!d().reported().contains(id)) return false;
      }
      return model->dispatchChainIdle();
    }));
  }
  // Presence events of a kind for a session.
  std::vector<JSONValue> events(std::string_view kind, std::string_view session = {}) const {
    std::vector<JSONValue> out;
    for (const JSONValue& event : server.presenceEvents()) {
      const JSONValue* k = event.find("event");
      const JSONValue* id = event.find("session_id");
      if (!k || !k->asString() || *k->asString() != kind) continue;
      if (!session.empty() && (!id || !id->asString() || *id->asString() != session)) continue;
      out.push_back(event);
    }
    return out;
  }
  // Steps the model's clock by the heartbeat interval once a presence loop sleeps on it.
  void nextBeat() {
    ManualClock& clock = t->manualClock();
    ASSERT_TRUE(clock.waitForSleeps(clock.sleepCalls()));
    clock.advance(std::chrono::seconds(20));
  }
  test::FakeDispatchServer& fake() { return server; }
};

}  // namespace quv::app
