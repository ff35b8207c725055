// MCP tools in a real run: the app-wide servers' tools reach the real agent's request, and the model's call of
// one goes through the agent's permission gate and the MCP topic to server-everything and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "../send_rig.h"
#include "app/model/mcp/mcp_model.h"
#include "engine/mcp/everything_server.h"

namespace quv::app {
namespace {

using namespace std::chrono_literals;
using test::SendRig;

TEST(MCPRun, ARunGetsTheServersToolsAndItsCallReachesTheServer) {
  const auto node = test::findNode();
  if (!node || !std::filesystem::exists(test::everythingServer)) {
    GTEST_SKIP() << "server-everything is not installed (scripts/test-peers)";
  }
  // The model's topics own the object; this pointer only lets the test reach it and is valid as
  // long as the rig's model lives.
  MCPModels* mcp = nullptr;
  SendRig r(false, [&](AppModel& m, ModelTopics& topics) {
    auto made = std::make_unique<MCPModels>(
        m, MCPOptions{.jitter = [] { return 0.5; }, .accountShell = [] { return std::string("/bin/bash"); }});
    mcp = made.get();
    topics.mcp = std::move(made);
  });
  std::filesystem::create_directories(r.f.t->env.paths.dataRoot);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the model reads it. The allow rule lets the agent's permission gate pass the call
  // without asking, as nobody here would answer.
  std::ofstream(r.f.t->env.paths.dataRoot / "settings.json", std::ios::trunc)
      << R"({"mcp_servers":[{"name":"ev","command":")" << *node << R"(","args":[")"
      << test::everythingServer.string() << R"(","stdio"]}],"permissions":{"allow":["mcp__ev__echo"]}})";
  // The rig's model was made before this file was written, so both the settings and the server
  // list have to be read again.
  r.model().settingsChanged();
  mcp->reloadMCP();
  // The message may be sent only once the tool is listed, otherwise the run's first request could
  // go out without it.
  ASSERT_TRUE(test::pumpUntil(
      [&] {
        return std::ranges::any_of(mcp->mcpTools(), [](const auto& tool) { return tool->spec().name == "mcp__ev__echo"; });
      },
      60s));

  // The scripted answers are used in order: the first request is answered with the tool call, and
  // the second, which carries the result, with the closing text.
  r.provider->add(test::script::toolCall("call-1", "mcp__ev__echo", JSONValue(JSONObject{{"message", "from the run"}})));
  r.provider->add(test::script::text("done"));
  ASSERT_TRUE(r.model().send("echo something"));
  // A run leaves the map when it has ended, so its absence marks the end.
  ASSERT_TRUE(test::pumpUntil([&] { return !r.f.s().runs->contains(r.id); }, 60s));

  const auto requests = r.provider->requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_TRUE(std::ranges::any_of(requests[0].tools, [](const ToolSpec& spec) { return spec.name == "mcp__ev__echo"; }));
  // This points into the local requests, which outlive it. The result is found by the id of the
  // scripted call.
  const ToolResultBlock* result = nullptr;
  for (const Message& message : requests[1].messages) {
    for (const Block& block : message.blocks) {
      if (const auto* found = std::get_if<ToolResultBlock>(&block); found && found->toolUseID == "call-1") {
        result = found;
      }
    }
  }
  ASSERT_NE(result, nullptr);
  EXPECT_FALSE(result->isError) << result->content;
  // The scripted call holds only "from the run"; the "Echo: " in front is added by the server, so
  // finding it shows that the call went there and back.
  EXPECT_NE(result->content.find("Echo: from the run"), std::string::npos) << result->content;

  if (auto close = mcp->closeAllMCP(0s)) close();
}

}  // namespace
}  // namespace quv::app
