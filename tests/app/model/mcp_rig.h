// The MCP topic over a temporary home, with the npm reference server (server-everything) as its peer over
// standard streams (started through /bin/bash as the login shell) and streamable HTTP on a loopback port, the
// other topics recording, and the model's manual clock driving the reconnector's waits.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/model/app_model.h"
#include "app/model/mcp/mcp_model.h"
#include "core/settings/folder_trust.h"
#include "engine/localbus/bus_endpoint.h"
#include "engine/localbus/local_bus_tools.h"
#include "engine/mcp/everything_server.h"
#include "support/app/event_loop.h"
#include "support/app/recording_topics.h"
#include "support/app/test_env.h"

namespace quv::app {

using namespace std::chrono_literals;
using test::pumpTurns;
using test::pumpUntil;

inline std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeText(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::trunc) << text;
}

// The local bus as the MCP side sees it: its tools, with an endpoint the test attaches.
class RigLocalBus final : public LocalBusTopic {
 public:
  explicit RigLocalBus(std::shared_ptr<LocalBusTools> tools) : tools_(std::move(tools)) {}
  void create(const std::string&) override {}
  void startLocalBus() override {}
  std::shared_ptr<LocalBusTools> localTools() const override { return tools_; }
  bool busRunning() const override { return tools_ && tools_->isActive(); }

 private:
  std::shared_ptr<LocalBusTools> tools_;
};

struct MCPRig {
  std::unique_ptr<test::TestEnv> t = test::makeTestEnv();
  test::RecordingTopicsSetup setup;
  std::unique_ptr<AppModel> model;
  MCPModels* topic = nullptr;
  std::optional<std::string> node = test::findNode();
  // The local bus's tools (none: the recording stand-in).
  std::shared_ptr<LocalBusTools> busTools;
  // Made with the real dispatch topic in place of the recording one (set before make), and that topic.
  bool withDispatch = false;
  DispatchModel* dispatch = nullptr;

  MCPRig() { t->env.paths.managedSettings = t->home.path() / "etc" / "managed-settings.json"; }
  ~MCPRig() {
    if (model && topic) {
      if (auto close = topic->closeProjectMCP()) close();
      if (auto close = topic->closeAllMCP(0s)) close();
    }
    model.reset();
    pumpTurns(3);
  }

  bool peersMissing() const { return !node || !std::filesystem::exists(test::everythingServer); }

  AppModel& make() {
    auto recording =
        withDispatch ? test::recordingTopicsWithDispatch(setup, &dispatch) : test::recordingTopics(setup);
    model = std::make_unique<AppModel>(t->env, [&](AppModel& m) {
      ModelTopics topics = recording(m);
      auto made = std::make_unique<MCPModels>(
          m, MCPOptions{.jitter = [] { return 0.5; }, .accountShell = [] { return std::string("/bin/bash"); }});
      topic = made.get();
      topics.mcp = std::move(made);
      if (busTools) topics.localBus = std::make_unique<RigLocalBus>(busTools);
      return topics;
    });
    return *model;
  }
  MCPModels& m() { return *topic; }

  // server-everything over its standard streams, as a settings object.
  std::string stdioServer(const std::string& name) const {
    return R"({"name":")" + name + R"(","command":")" + *node + R"(","args":[")" + test::everythingServer.string() +
           R"(","stdio"]})";
  }
  static std::string httpServer(const std::string& name, const std::string& url) {
    return R"({"name":")" + name + R"(","url":")" + url + R"("})";
  }
  void writeSettings(const std::string& text) const { writeText(t->env.paths.dataRoot / "settings.json", text); }
  void writeManaged(const std::string& text) const { writeText(t->env.paths.managedSettings, text); }
  std::filesystem::path settingsFile() const { return t->env.paths.dataRoot / "settings.json"; }

  bool lost(std::string_view name) const { return model->connection().lost().contains(name); }
  // Every app row has left "connecting".
  bool settled() const {
    for (const auto& row : *topic->mcpStatuses) {
      if (row.state.kind == MCPServerStatus::Kind::connecting) return false;
    }
    return true;
  }
  std::vector<MCPServerStatus::Kind> kinds() const {
    std::vector<MCPServerStatus::Kind> out;
    for (const auto& row : *topic->mcpStatuses) out.push_back(row.state.kind);
    return out;
  }
  std::vector<std::string> names(const std::vector<MCPServerConfig>& servers) const {
    std::vector<std::string> out;
    for (const auto& server : servers) out.push_back(server.name);
    return out;
  }
  std::vector<std::string> toolNames(const std::vector<std::shared_ptr<Tool>>& tools) const {
    std::vector<std::string> out;
    for (const auto& tool : tools) out.push_back(tool->spec().name);
    return out;
  }
  bool hasTool(const std::vector<std::shared_ptr<Tool>>& tools, const std::string& name) const {
    const auto all = toolNames(tools);
    return std::find(all.begin(), all.end(), name) != all.end();
  }

  // Moves the model's clock once its timer thread sleeps.
  void advance(std::chrono::milliseconds d) {
    ManualClock& clock = t->manualClock();
    ASSERT_TRUE(clock.waitForSleeps(clock.sleepCalls()));
    clock.advance(d);
  }

  // A project folder the user trusts, with its personal settings file.
  std::filesystem::path project(const std::string& name, const std::string& servers) const {
    const auto folder = t->home.path() / name;
    writeText(folder / ".quv" / "config.local.json", R"({"mcp_servers":)" + servers + "}");
    EXPECT_TRUE(FolderTrust(t->env.paths.dataRoot, t->env.home).remember(folder.string()));
    return folder;
  }
};

}  // namespace quv::app
