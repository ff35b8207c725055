// MCP server tools as the agent sees them: their specifications, how a call's arguments are completed,
// how answers and failures read, the output cap and the development-space gate.
#include "engine/mcp/mcp_tool.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/base/clock.h"
#include "engine/mcp/orch_channel.h"
#include "scripted_mcp_server.h"

namespace quv {
namespace {

using test::answerTo;
using test::errorTo;
using test::ScriptedMCPTransport;
using test::textResult;

JSONValue json(std::string_view text) { return *JSONValue::parse(text); }

// The transport is kept beside the connection that uses it, so a test can look at the messages
// that were sent through the connection.
struct Served {
  std::shared_ptr<ScriptedMCPTransport> transport;
  std::shared_ptr<MCPConnection> connection;
};

Served serve(ScriptedMCPTransport::Handler handler, std::string server = "srv") {
  auto transport = std::make_shared<ScriptedMCPTransport>(std::move(handler));
  return {transport, std::make_shared<MCPConnection>(std::move(server), transport)};
}

// The arguments of the last call the server received.
std::string lastArguments(const ScriptedMCPTransport& transport) {
  // The last message sent must be a tool call: both lookups are dereferenced without a check.
  return transport.sent().back().find("params")->find("arguments")->jsonString();
}

TEST(MCPTool, OffersTheServersToolUnderItsModelName) {
  auto served = serve(test::mcpServer({}), "my srv");
  struct Case {
    MCPToolDefinition definition;
    ToolSpec spec;
  };
  // Spaces in the server and tool names become underscores, so "do it" on "my srv" is offered as
  // mcp__my_srv__do_it. An empty description is replaced by a generated one that keeps the
  // original names, and a schema that is not an object, here an array or null, becomes
  // {"type":"object"}.
  const Case cases[] = {
      {{"do it", "", json(R"({"type":"object","properties":{"a":{}}})")},
       {"mcp__my_srv__do_it", "MCP tool do it on server my srv", json(R"({"type":"object","properties":{"a":{}}})")}},
      {{"t", "Does t.", json("[1]")}, {"mcp__my_srv__t", "Does t.", json(R"({"type":"object"})")}},
      {{"t", "Does t.", nullptr}, {"mcp__my_srv__t", "Does t.", json(R"({"type":"object"})")}},
  };
  for (const Case& c : cases) {
    MCPTool tool("my srv", c.definition, served.connection);
    EXPECT_EQ(tool.spec(), c.spec) << c.definition.name;
    EXPECT_FALSE(tool.isReadOnly());
  }
  // The dispatch server's send tool and a bug board's report tool carry their routing sentences.
  const MCPToolDefinition send{"dispatch_send", "Sends.", json(R"({"type":"object"})")};
  // The last argument marks the dispatch server. The same definition on another server, without
  // that mark, keeps its description, so the tool's name alone does not bring in the routing text.
  EXPECT_NE(MCPTool("dispatch", send, served.connection, std::nullopt, true).spec().description, "Sends.");
  EXPECT_EQ(MCPTool("other", send, served.connection).spec().description, "Sends.");
  const MCPToolDefinition report{"bug_report", "Reports.", json(R"({"type":"object"})")};
  // Passing the defaults, together with the tool name bug_report, is what this case relies on to
  // get a bug board's tool.
  const MCPTool board("bugs", report, served.connection, BugReportDefaults{"QUV", "1.0", "Linux"});
  EXPECT_TRUE(board.isBugReport());
  EXPECT_NE(board.spec().description, "Reports.");
}

TEST(MCPTool, TurnsAnswersAndFailuresIntoOutputs) {
  struct Case {
    const char* name;
    test::CallAnswer answer;
    JSONValue input;
    ToolOutput output;
  };
  // The texts tell apart who failed: an error reported by the tool reads "MCP tool t error: ...",
  // a failed request reads "mcp: ...", and a cancellation is the bare word "cancelled". An error
  // answer without content still gets a text, "unknown error". Input that is not an object, such
  // as [1,2], reaches the server as {}.
  const std::vector<Case> cases = {
      {"answer", [](auto&, auto&) { return textResult("hi"); }, JSONObject{}, {"hi", false, {}}},
      {"error answer", [](auto&, auto&) { return textResult("bad input", true); }, JSONObject{},
       ToolOutput::error("MCP tool t error: bad input")},
      {"empty error answer", [](auto&, auto&) { return json(R"({"content":[],"isError":true})"); }, JSONObject{},
       ToolOutput::error("MCP tool t error: unknown error")},
      {"failed request",
       [](auto&, auto&) -> std::expected<JSONValue, MCPFailure> {
         // The code of an RPC error goes in parentheses after its message, as in "Tool t not found
         // (-32602)".
         return std::unexpected(MCPFailure(MCPError::rpc(-32602, "Tool t not found")));
       },
       JSONObject{}, ToolOutput::error("mcp: Tool t not found (-32602)")},
      {"closed",
       [](auto&, auto&) -> std::expected<JSONValue, MCPFailure> {
         return std::unexpected(MCPFailure(MCPError::closed("the connection was closed")));
       },
       JSONObject{}, ToolOutput::error("mcp: the connection was closed")},
      {"cancelled",
       [](auto&, auto&) -> std::expected<JSONValue, MCPFailure> {
         return std::unexpected(MCPFailure(ModelError(Cancellation{})));
       },
       JSONObject{}, ToolOutput::error("cancelled")},
      {"input not an object",
       [](auto&, const JSONValue& args) { return textResult(args.jsonString()); },
       json("[1,2]"),
       {"{}", false, {}}},
  };
  for (const Case& c : cases) {
    // Every case gets a fresh server and connection, so a failure such as "closed" cannot carry
    // over into the next one.
    auto served = serve(test::mcpServer({}, c.answer));
    MCPTool tool("srv", {"t", "", JSONObject{}}, served.connection);
    EXPECT_EQ(tool.run(c.input, ToolContext{}, {}), c.output) << c.name;
  }

  // A call stopped while the server keeps silent reads "cancelled".
  auto silent = serve(test::silentServer());
  MCPTool waiting("srv", {"t", "", JSONObject{}}, silent.connection);
  std::stop_source stop;
  // The stop waits until something has been sent, so it interrupts a call that is already waiting
  // on the server.
  std::jthread canceller([&] {
    while (silent.transport->sent().empty()) sleepFor(std::chrono::milliseconds(1), {});
    stop.request_stop();
  });
  EXPECT_EQ(waiting.run(JSONObject{}, ToolContext{}, stop.get_token()), ToolOutput::error("cancelled"));
}

TEST(MCPTool, CapsResultsAtFiftyThousandScalars) {
  // The notice for a result exactly one scalar over the cap. It is added after the kept text and
  // does not count towards the 50,000.
  const std::string notice1 =
      "\n\n[truncated: 1 more characters — the MCP tool result exceeded the 50000-character output cap]";
  const std::string exact(50'000, 'a');
  // A result of exactly 50,000 scalars is within the cap and comes back unchanged.
  EXPECT_EQ(MCPTool::cap(exact), exact);
  EXPECT_EQ(MCPTool::cap(exact + "b"), exact + notice1);
  // Scalars, not bytes or characters: a thumbs-up with a skin tone is two scalars, and only its first fits.
  const std::string almost(49'999, 'a');
  // 49,999 letters and the two scalars of the emoji make 50,001. The thumb is number 50,000 and
  // stays; the skin tone is cut off and counted as the one more character.
  EXPECT_EQ(MCPTool::cap(almost + "👍🏽"), almost + "👍" + notice1);
  // 60,000 scalars go in; all 30,000 of the first letter and 20,000 of the second are kept, and
  // the remaining 10,000 are named in the notice.
  EXPECT_EQ(MCPTool::cap(std::string(30'000, 'a') + std::string(30'000, 'b')),
            std::string(30'000, 'a') + std::string(20'000, 'b') +
                "\n\n[truncated: 10000 more characters — the MCP tool result exceeded the 50000-character output "
                "cap]");

  // Both answers and error answers are capped.
  auto served = serve(
      test::mcpServer({}, [&](auto&, auto& args) { return textResult(exact + "b", args.find("fail") != nullptr); }));
  MCPTool tool("srv", {"t", "", JSONObject{}}, served.connection);
  EXPECT_EQ(tool.run(JSONObject{}, ToolContext{}, {}).content, exact + notice1);
  // The handler turns its answer into an error when the arguments hold "fail". The prefix is put
  // in front of the capped text, so it takes nothing from the 50,000 scalars.
  EXPECT_EQ(tool.run(JSONObject{{"fail", true}}, ToolContext{}, {}).content, "MCP tool t error: " + exact + notice1);
}

TEST(MCPTool, CompletesRepliesOnTheOrchestratorChannelAndBugReports) {
  // What is remembered here is kept in shared state behind replies(), beyond this call, so the
  // tests use different request ids to stay out of each other's way.
  orch_channel::replies().expect("req-tool-test", 3);
  const JSONValue reply = JSONObject{{"reply_to", "req-tool-test"}, {"body", "done"}};
  // The same reply goes through two servers. Only the one named dispatch-orch gets the remembered
  // hop of 3 filled in; on the other the arguments pass through as they were given.
  for (const auto& [server, arguments] : std::vector<std::pair<std::string, std::string>>{
           {"dispatch-orch", R"({"body":"done","hop":3,"reply_to":"req-tool-test"})"},
           {"other", R"({"body":"done","reply_to":"req-tool-test"})"}}) {
    auto served = serve(test::mcpServer({}), server);
    MCPTool tool(server, {"orch_send", "", JSONObject{}}, served.connection);
    EXPECT_EQ(tool.run(reply, ToolContext{}, {}).content, "orch_send ran");
    EXPECT_EQ(lastArguments(*served.transport), arguments) << server;
  }

  auto served = serve(test::mcpServer({}), "bugs");
  MCPTool report("bugs", {"bug_report", "", JSONObject{}}, served.connection, BugReportDefaults{"QUV", "1.0", "Linux"});
  EXPECT_EQ(report.run(JSONObject{{"title", "t"}}, ToolContext{}, {}).content, "bug_report ran");
  // The product, version and system from the defaults are added to the title that the caller gave.
  EXPECT_EQ(lastArguments(*served.transport), R"({"os":"Linux","product":"QUV","title":"t","version":"1.0"})");
  // A refused image sends nothing.
  const std::size_t sent = served.transport->sent().size();
  // The input names "[Image #4]" while the tool context is empty, and the report is refused.
  auto refused = report.run(json(R"({"title":"t","images":[{"image":"[Image #4]"}]})"), ToolContext{}, {});
  EXPECT_TRUE(refused.isError);
  // The earlier report already went through this transport, so the count is compared with the one
  // taken before the call rather than with zero.
  EXPECT_EQ(served.transport->sent().size(), sent);
}

TEST(OrchChannel, FillsTheHopOfARememberedRequestOnly) {
  orch_channel::replies().expect("req-fill", 3);
  // A numeric hop given by the caller wins over the remembered 3, so 7 stays, but the string "7"
  // is replaced. An unknown, empty or non-string reply_to and a value that is not an object come
  // back unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"reply_to":"req-fill"})", R"({"hop":3,"reply_to":"req-fill"})"},
      {R"({"reply_to":"req-fill","hop":7})", R"({"hop":7,"reply_to":"req-fill"})"},
      {R"({"reply_to":"req-fill","hop":"7"})", R"({"hop":3,"reply_to":"req-fill"})"},
      {R"({"reply_to":"req-unknown"})", R"({"reply_to":"req-unknown"})"},
      {R"({"reply_to":""})", R"({"reply_to":""})"},
      {R"({"reply_to":5})", R"({"reply_to":5})"},
      {R"(["req-fill"])", R"(["req-fill"])"},
  };
  // Filling does not use up the entry: the first and the third case both get 3 for the same
  // request id.
  for (const auto& [in, out] : cases) EXPECT_EQ(orch_channel::replies().fill(json(in)).jsonString(), out) << in;
  // Remembering the same id again replaces its hop, so later replies carry 5.
  orch_channel::replies().expect("req-fill", 5);
  EXPECT_EQ(orch_channel::replies().fill(json(R"({"reply_to":"req-fill"})")).jsonString(),
            R"({"hop":5,"reply_to":"req-fill"})");

  // A channel needs "org" sign-in and a path that ends in /mcp/orch, with trailing slashes
  // ignored, and must not be marked as the dispatch server. The orchestra case shows that a
  // matching beginning is not enough.
  const std::pair<MCPServerConfig, bool> channels[] = {
      {MCPServerConfig{.url = "https://d.example/mcp/orch//", .auth = "org"}, true},
      {MCPServerConfig{.url = "https://d.example/mcp/orch", .auth = "org", .dispatch = true}, false},
      {MCPServerConfig{.url = "https://d.example/mcp/orch"}, false},
      {MCPServerConfig{.url = "https://d.example/mcp/orchestra", .auth = "org"}, false},
  };
  for (const auto& [config, channel] : channels) EXPECT_EQ(orch_channel::isChannel(config), channel) << config.url;
}

// The gate judges by the persona of the member marked isSelf, so these two helpers differ in that
// mark; the alias is only filler.
WorkgroupMember self(std::string persona) { return {.alias = "me", .isSelf = true, .persona = std::move(persona)}; }
WorkgroupMember other(std::string persona) { return {.alias = "them", .persona = std::move(persona)}; }

TEST(MCPTool, DevelopmentSpaceGateLetsOnlyOrchestratorsPost) {
  const std::string refusal(MCPTool::devSpaceRefusal);
  struct Case {
    const char* name;
    std::expected<std::vector<Workgroup>, MCPFailure> groups;
    // No value means that the call may go ahead; otherwise this is the text it is refused with.
    std::optional<std::string> gate;
  };
  // Wherever the session has a member of its own, that member must be an orchestrator, in any
  // letter case: one group as "reviewer" is enough for a refusal, and another member being the
  // orchestrator does not help. With no groups, no own member or a failed listing there is nothing
  // to judge by, and the call goes through.
  const std::vector<Case> cases = {
      {"outside any workgroup", std::vector<Workgroup>{}, std::nullopt},
      {"plain member", std::vector<Workgroup>{{"g1", "me", {other("orchestrator"), self("developer")}}}, refusal},
      {"member without persona", std::vector<Workgroup>{{"g1", "me", {self("")}}}, refusal},
      {"orchestrator in any case",
       std::vector<Workgroup>{{"g1", "me", {self("Orchestrator"), other("dev")}}, {"g2", "me", {self("ORCHESTRATOR")}}},
       std::nullopt},
      {"orchestrator of one, member of another",
       std::vector<Workgroup>{{"g1", "me", {self("orchestrator")}}, {"g2", "me", {self("reviewer")}}}, refusal},
      {"no own member", std::vector<Workgroup>{{"g1", "me", {other("dev")}}}, std::nullopt},
      {"listing fails", std::unexpected(MCPFailure(MCPError::closed("gone"))), std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<std::string> askedFor;
    // The gate is built around a function that lists the groups. This one records the session it
    // is asked about and returns the groups of the case.
    auto gate = MCPTool::devSpaceGate([&](const MCPCallScope& scope) {
      askedFor = scope.callingSession;
      return c.groups;
    });
    EXPECT_EQ(gate(MCPCallScope{"s1", {}}), c.gate) << c.name;
    EXPECT_EQ(askedFor, "s1");
  }

  // A refused call sends nothing; the calling session comes from the tool context.
  auto served = serve(test::mcpServer({}), "dev");
  std::optional<std::string> askedFor;
  // This gate refuses every call, so whatever reached the transport would have got past it.
  MCPTool tool("dev", {"post", "", JSONObject{}}, served.connection, std::nullopt, false,
               [&](const MCPCallScope& scope) -> std::optional<std::string> {
                 askedFor = scope.callingSession;
                 return refusal;
               });
  ToolContext context;
  context.callingSession = "session-7";
  EXPECT_EQ(tool.run(JSONObject{}, context, {}), ToolOutput::error(refusal));
  EXPECT_EQ(askedFor, "session-7");
  // Not a single message went out, so the gate is asked before the connection is used at all.
  EXPECT_TRUE(served.transport->sent().empty());
}

}  // namespace
}  // namespace quv
