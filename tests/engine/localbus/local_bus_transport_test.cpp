/*
 * Checks that LocalBusTransport answers MCP requests from LocalBusTools within the process,
 * without a server behind it. A request passes through the transport to a caller function, which
 * picks the session, and then to the tools. The first test sends raw JSON and compares whole
 * answers; the second puts a real MCPConnection on top and looks at which session each call is
 * made for.
 */
#include "engine/localbus/local_bus_transport.h"

#include <gtest/gtest.h>

#include "engine/mcp/mcp_connection.h"
#include "local_bus_tools_fixture.h"

namespace quv {
namespace {

using test::BusNode;
using test::json;
using test::quvRef;
using test::TempDir;

// The endpoint is not started, but the tools are attached to it, so s1 is known as a caller and is
// the one session on this bus. The caller function captures this, so an object must stay where it
// was built. transport comes last because it needs node.tools.
struct Served {
  TempDir dir;
  BusNode node{dir, {test::busSession("s1", "dev-1")}, false, false};
  DispatchHeaders headers;
  std::vector<std::optional<std::string>> askedFor;
  std::shared_ptr<LocalBusTransport> transport = std::make_shared<LocalBusTransport>(
      node.tools, [this](const std::optional<std::string>& calling) {
        askedFor.push_back(calling);
        return LocalBusTools::caller(headers, calling);
      });

  std::string answer(std::string_view request) {
    auto answered = transport->request(json(request));
    EXPECT_TRUE(answered);
    return answered ? answered->jsonString() : "(failed)";
  }
};

TEST(LocalBusTransport, AnswersTheProtocolDirectly) {
  Served served;
  struct Case {
    std::string request;
    std::string answer;
  };
  // The id comes back with its own type, 7 or "a", and as null if there was none. Initialize
  // answers with its own protocol version even when asked for 1999-01-01. A failed tool call is a
  // result with isError, while an unknown or missing method is a JSON-RPC error. Params that are
  // not an object are treated like absent ones.
  const std::vector<Case> cases{
      {R"({"jsonrpc":"2.0","id":7,"method":"initialize","params":{"protocolVersion":"1999-01-01"}})",
       R"({"id":7,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2025-06-18",)"
       R"("serverInfo":{"name":"quv-local-bus","version":"1"}}})"},
      {R"({"jsonrpc":"2.0","id":"a","method":"tools/call","params":{"name":"dispatch_workgroups"}})",
       R"({"id":"a","jsonrpc":"2.0","result":{"content":[{"text":"{\"workgroups\":[]}","type":"text"}],"isError":false}})"},
      {R"({"jsonrpc":"2.0","method":"tools/call"})",
       R"({"id":null,"jsonrpc":"2.0","result":{"content":[{"text":"{\"error\":\"not_supported\",\"message\":\" needs )"
       R"(the quv-dispatch server (workgroups on this PC come with a later step)\"}","type":"text"}],"isError":true}})"},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":"x"})",
       R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"{\"error\":\"not_supported\",\"message\":\" needs )"
       R"(the quv-dispatch server (workgroups on this PC come with a later step)\"}","type":"text"}],"isError":true}})"},
      {R"({"jsonrpc":"2.0","id":2,"method":"ping"})",
       R"({"error":{"code":-32601,"message":"method not found"},"id":2,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":3})", R"({"error":{"code":-32601,"message":"method not found"},"id":3,"jsonrpc":"2.0"})"},
      {R"([1])", R"({"error":{"code":-32601,"message":"method not found"},"id":null,"jsonrpc":"2.0"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(served.answer(c.request), c.answer) << c.request;

  // s1 is now the caller, but "user" leaves out the sender and nobody else is there. The tools
  // decline, and the transport turns that into the no_active_recipient error.
  served.headers.setLocal("s1");
  const JSONValue sent = json(served.answer(
      R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"dispatch_send","arguments":)"
      R"({"to":{"kind":"user"},"title":"t","body":"b"}}})"));
  EXPECT_EQ(sent.find("result")->find("isError")->jsonString(), "true");
  // The text field holds JSON inside a JSON string, so it is parsed a second time.
  EXPECT_EQ(json(*(*sent.find("result")->find("content")->asArray())[0].find("text")->asString())
                .find("error")
                ->jsonString(),
            R"("no_active_recipient")");

  EXPECT_TRUE(served.transport->notify(json(R"({"jsonrpc":"2.0","method":"notifications/initialized"})")));
  EXPECT_TRUE(served.transport->notify(JSONValue(nullptr)));
}

TEST(LocalBusTransport, AnMCPConnectionListsTheToolsAndCallsForTheCallingSession) {
  Served served;
  MCPConnection connection("dispatch", served.transport);
  auto tools = connection.connect("quv", "1");
  ASSERT_TRUE(tools) << tools.error().describe();
  // The definitions must survive the way through JSON and back unchanged.
  EXPECT_EQ(*tools, LocalBusTools::tools());

  auto workgroups = connection.callTool("dispatch_workgroups", JSONObject{});
  ASSERT_TRUE(workgroups);
  EXPECT_EQ(*workgroups, (MCPToolAnswer{R"({"workgroups":[]})", false}));

  // The session a call is made for reaches the caller function, ahead of what the headers hold.
  served.headers.set("someone-else");
  auto inbox = connection.callTool("dispatch_inbox", JSONObject{}, MCPCallScope{"s1", {}});
  ASSERT_TRUE(inbox);
  // An empty inbox without an error shows that s1 was used; the same call without a scope falls
  // back to the headers and fails below.
  EXPECT_EQ(*inbox, (MCPToolAnswer{R"({"messages":[],"unread":0})", false}));
  auto other = connection.callTool("dispatch_inbox", JSONObject{});
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->isError) << "someone-else is not on the bus";
  // Three tool calls give three entries, the workgroups call among them; connecting asked for no
  // caller.
  EXPECT_EQ(served.askedFor, (std::vector<std::optional<std::string>>{std::nullopt, "s1", std::nullopt}));
  connection.close();
  // Closing the connection must not detach the tools, which the node still holds.
  EXPECT_TRUE(served.node.tools->isActive());
}

}  // namespace
}  // namespace quv
