// The loopback bridge and this system's own MCP client talking to each other: the client's handshake,
// tool list and calls over streamable HTTP with the bridge's bearer token, and the bridge's refusal of a
// client without it.
#include <gtest/gtest.h>

#include "engine/agentcli/mcp_bridge.h"
#include "engine/mcp/mcp_connection.h"
#include "engine/mcp/mcp_transports.h"

namespace quv {
namespace {

TEST(MCPBridgeInterop, OurClientListsAndCallsTheBridgesTools) {
  // Filled by the bridge's callback through a reference, so it is declared before the bridge.
  std::vector<std::pair<std::string, std::string>> calls;
  auto started = MCPBridge::start(
      {{"Read", "Reads a file", JSONObject{{"type", "object"}, {"required", JSONArray{"path"}}}},
       {"Bare", "", nullptr}},
      [&](const std::string& tool, const JSONValue& arguments) -> std::optional<MCPBridge::ToolAnswer> {
        calls.emplace_back(tool, arguments.jsonString());
        // The flag marks the answer as an error: the client must get it as a tool answer with its
        // text, not as a failed call.
        if (tool == "Bare") return MCPBridge::ToolAnswer{"no such file", true};
        return MCPBridge::ToolAnswer{"contents", false};
      });
  ASSERT_TRUE(started) << started.error().describe();
  auto bridge = *started;
  // The port is known only once the bridge has started, so the address is built from the running
  // bridge.
  const std::string url = "http://127.0.0.1:" + std::to_string(bridge->port()) + "/mcp";
  const auto open = mcp_transports::opener({});

  auto transport =
      open(MCPServerConfig{.name = "quv", .url = url, .headers = {{"Authorization", "Bearer " + bridge->token()}}});
  ASSERT_TRUE(transport) << transport.error().describe();
  MCPConnection connection("quv", *transport);
  auto tools = connection.connect("quv-mac", "1.0");
  ASSERT_TRUE(tools) << tools.error().describe();
  ASSERT_EQ(tools->size(), 2u);
  // Name, description and schema must all come through the handshake unchanged.
  EXPECT_EQ((*tools)[0], (MCPToolDefinition{"Read", "Reads a file",
                                            JSONObject{{"type", "object"}, {"required", JSONArray{"path"}}}}));
  // Only the name is compared for this tool, which was registered with an empty description and a
  // null schema.
  EXPECT_EQ((*tools)[1].name, "Bare");

  EXPECT_EQ(connection.callTool("Read", JSONObject{{"path", "a.txt"}}), (MCPToolAnswer{"contents", false}));
  EXPECT_EQ(connection.callTool("Bare", JSONObject{}), (MCPToolAnswer{"no such file", true}));
  // Exactly two calls in this order, the empty arguments arriving as an object and not as null.
  EXPECT_EQ(calls, (std::vector<std::pair<std::string, std::string>>{{"Read", R"({"path":"a.txt"})"}, {"Bare", "{}"}}));
  connection.close();

  // Opening a transport without the token succeeds; the refusal shows only in connect(), as HTTP
  // 401 from the bridge.
  auto stranger = open(MCPServerConfig{.name = "quv", .url = url});
  ASSERT_TRUE(stranger);
  auto refused = MCPConnection("quv", *stranger).connect("quv-mac", "1.0");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().describe().starts_with("HTTP 401")) << refused.error().describe();
  bridge->close();
}

}  // namespace
}  // namespace quv
