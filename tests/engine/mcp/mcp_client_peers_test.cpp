// The MCP client against the real reference server @modelcontextprotocol/server-everything (installed by
// scripts/test-peers): the connection and tools over the opener's standard-stream and HTTP transports, the
// environment a command server gets, the manager with real processes, and an agent run that calls a tool.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/mcp/mcp_manager.h"
#include "engine/mcp/mcp_tool.h"
#include "engine/mcp/mcp_transports.h"
#include "everything_server.h"
#include "support/agent_rig.h"
#include "support/scoped_env.h"

namespace quv {
namespace {

using test::everythingServer;

const std::string imageText = "Here's the image you requested:The image above is the MCP logo.";

class Everything : public ::testing::Test {
 protected:
  void SetUp() override {
    node = test::findNode();
    if (!node || !std::filesystem::exists(everythingServer)) {
      GTEST_SKIP() << "node or @modelcontextprotocol/server-everything is missing (scripts/test-peers)";
    }
  }

  static MCPServerConfig stdio(std::map<std::string, std::string> env = {}) {
    return MCPServerConfig{
        .name = "everything", .command = "node", .args = {everythingServer.string(), "stdio"}, .env = std::move(env)};
  }

  // The server's tools as MCPTools over a fresh connection through the opener.
  std::map<std::string, std::shared_ptr<MCPTool>> connect(const MCPServerConfig& config) {
    auto connected = MCPManager::connectOne(config, mcp_transports::opener({}), 60, "quv-mac", "1.0", nullptr);
    std::map<std::string, std::shared_ptr<MCPTool>> tools;
    if (!connected) {
      ADD_FAILURE() << connected.error().describe();
      return tools;
    }
    connection = connected->connection;
    for (const MCPToolDefinition& definition : connected->definitions) {
      tools[definition.name] = std::make_shared<MCPTool>(config.name, definition, connection);
    }
    return tools;
  }

  void TearDown() override {
    if (connection) connection->close();
  }

  void talk(const MCPServerConfig& config) {
    auto tools = connect(config);
    EXPECT_EQ(tools.size(), 13u);
    ASSERT_TRUE(tools.contains("echo") && tools.contains("get-tiny-image"));
    EXPECT_EQ(tools["echo"]->spec().name, "mcp__everything__echo");
    EXPECT_EQ(tools["echo"]->run(JSONObject{{"message", "hi"}}, ToolContext{}, {}),
              (ToolOutput{"Echo: hi", false, {}}));
    EXPECT_EQ(tools["get-tiny-image"]->run(JSONObject{}, ToolContext{}, {}), (ToolOutput{imageText, false, {}}));
    auto unknown = connection->rawCallTool("nope", JSONObject{});
    ASSERT_TRUE(unknown) << unknown.error().describe();
    EXPECT_EQ(*unknown, (MCPToolAnswer{"MCP error -32602: Tool nope not found", true}));
  }

  std::optional<std::string> node;
  std::shared_ptr<MCPConnection> connection;
};

TEST_F(Everything, AnswersOverStandardStreams) { talk(stdio()); }

TEST_F(Everything, AnswersOverStreamableHTTPThroughTheOpener) {
  test::EverythingOverHTTP server(*node);
  ASSERT_FALSE(server.url.empty()) << "the server did not start";
  talk(MCPServerConfig{.name = "everything", .url = server.url});
}

TEST_F(Everything, ACommandServerGetsNoneOfThisSystemsKeys) {
  test::ScopedEnv key("ANTHROPIC_API_KEY", "sk-ant-not-for-servers");
  test::ScopedEnv codex(codexKeyVariable.data(), "sk-codex-not-for-servers");  // a literal: ends in NUL
  auto tools = connect(stdio({{"X", "1"}}));
  ASSERT_TRUE(tools.contains("get-env"));
  const ToolOutput output = tools["get-env"]->run(JSONObject{}, ToolContext{}, {});
  ASSERT_FALSE(output.isError) << output.content;
  auto env = JSONValue::parse(output.content);
  ASSERT_TRUE(env) << output.content;
  EXPECT_EQ(env->find("X")->stringValue(), "1");
  EXPECT_TRUE(env->find("PATH"));
  EXPECT_FALSE(env->find("ANTHROPIC_API_KEY"));
  EXPECT_FALSE(env->find(std::string(codexKeyVariable)));
  EXPECT_EQ(output.content.find("sk-ant-not-for-servers"), std::string::npos);
  EXPECT_EQ(output.content.find("sk-codex-not-for-servers"), std::string::npos);
}

TEST_F(Everything, TheManagerRunsRealServersSideBySide) {
  MCPServerConfig silent{.name = "silent", .command = "sh", .args = {"-c", "cat >/dev/null"}, .timeout = 1};
  MCPServerConfig missing{.name = "missing", .command = "quv-no-such-mcp-server"};
  auto manager = MCPManager::create({.clientName = "quv-mac", .clientVersion = "1.0", .timeout = 60});
  manager->connect({stdio(), silent, missing}, mcp_transports::opener({}));

  const auto statuses = manager->statuses();
  ASSERT_EQ(statuses.size(), 3u);
  EXPECT_EQ(statuses[0].state, MCPServerStatus::State::connected());
  EXPECT_EQ(statuses[0].tools.size(), 13u);
  EXPECT_EQ(statuses[1].state, MCPServerStatus::State::failed("no answer within 1s"));
  EXPECT_EQ(statuses[2].state.kind, MCPServerStatus::Kind::failed);
  EXPECT_FALSE(statuses[2].state.text.empty());

  auto tools = manager->tools();
  auto echo = std::ranges::find_if(tools, [](const auto& t) { return t->spec().name == "mcp__everything__echo"; });
  ASSERT_NE(echo, tools.end());
  EXPECT_EQ((*echo)->run(JSONObject{{"message", "again"}}, ToolContext{}, {}).content, "Echo: again");
  manager->closeAll(MCPManager::closeWithin);
  EXPECT_EQ((*echo)->run(JSONObject{{"message", "late"}}, ToolContext{}, {}).isError, true);
}

TEST_F(Everything, AnAgentRunCallsTheServersTool) {
  auto manager = MCPManager::create({.clientName = "quv-mac", .clientVersion = "1.0", .timeout = 60});
  // Marked as a dispatch server, its calls pass the dispatch filter, which learns the calling session.
  MCPServerConfig config = stdio();
  config.dispatch = true;
  std::vector<std::string> callers;
  manager->dispatchFilter()->set([&](const std::string& tool, const JSONValue& arguments,
                                     const MCPCallFilter::Forward& forward, const MCPCallScope& scope) {
    callers.push_back(scope.callingSession.value_or("none"));
    return forward(tool, arguments);
  });
  manager->connect({config}, mcp_transports::opener({}));
  ASSERT_EQ(manager->statuses().at(0).state, MCPServerStatus::State::connected());

  test::AgentRig rig(std::make_shared<test::ScriptedProvider>(std::vector<test::Script>{
                         test::script::toolCall("call-1", "mcp__everything__echo", JSONObject{{"message", "hi"}}),
                         test::script::text("done")}),
                     "m1", "bypassPermissions");
  rig.config.tools = manager->tools();
  rig.run("echo hi through the server");

  bool echoed = false;
  for (const SessionEvent& event : rig.session.events()) {
    if (!event.blocks) continue;
    for (const Block& block : *event.blocks) {
      if (const auto* result = std::get_if<ToolResultBlock>(&block)) {
        echoed = echoed || (result->toolUseID == "call-1" && result->content == "Echo: hi" && !result->isError);
      }
    }
  }
  EXPECT_TRUE(echoed);
  EXPECT_EQ(callers, std::vector<std::string>{rig.session.id});
  manager->closeAll();
}

}  // namespace
}  // namespace quv
