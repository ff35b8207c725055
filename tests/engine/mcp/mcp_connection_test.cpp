// The MCP connection over an in-memory transport: the messages it builds and numbers, the tool list read
// page by page, tool results and error answers read into texts, and the call filter's hooks.
#include "engine/mcp/mcp_connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "scripted_mcp_server.h"

namespace quv {
namespace {

using test::answerTo;
using test::errorTo;
using test::ScriptedMCPTransport;
using test::textResult;

// The parse result is dereferenced without a check, so the text has to be valid JSON; this helper
// is for literals written in the tests.
JSONValue json(std::string_view text) { return *JSONValue::parse(text); }

// Flattens the three outcomes of a call into one comparable string: "failure" when no tool result
// came back, "error" when the tool itself reported one through isError, "answer" otherwise.
std::string describe(const MCPCallFilter::Result& result) {
  if (!result) return "failure " + result.error().describe();
  return (result->isError ? "error " : "answer ") + result->text;
}

// The script offers a different protocol version than the client asks for and splits the tools
// over two pages, so one connect() covers version choice, numbering and paging.
TEST(MCPConnection, NumbersRequestsAndReadsToolPages) {
  auto transport = std::make_shared<ScriptedMCPTransport>([](const JSONValue& m, std::stop_token) {
    const std::string method = m.find("method")->stringValue().value_or("");
    if (method == "initialize") return answerTo(m, json(R"({"protocolVersion":"2024-11-05","capabilities":{}})"));
    // Dereferencing params relies on the connection sending it even when it has nothing to say:
    // the first tools/list carries an empty object, as the expected texts below show. A cursor
    // marks the request for the second page.
    if (!m.find("params")->find("cursor")) return answerTo(m, json(R"({"tools":[{"name":"a"}],"nextCursor":"c1"})"));
    return answerTo(m, json(R"({"tools":[{"name":"b"}],"nextCursor":""})"));
  });
  MCPConnection connection("s", transport);
  auto tools = connection.connect("quv-mac", "1.2.3");
  ASSERT_TRUE(tools) << tools.error().describe();
  ASSERT_EQ(tools->size(), 2u);
  EXPECT_EQ((*tools)[1].name, "b");

  // The texts are compared whole, with keys in sorted order as jsonString() prints them. The
  // notification has no id and uses none up, so the first tools/list gets 2, directly after
  // initialize's 1.
  const std::vector<std::string> expected = {
      R"({"id":1,"jsonrpc":"2.0","method":"initialize","params":{"capabilities":{},"clientInfo":{"name":"quv-mac","version":"1.2.3"},"protocolVersion":"2025-06-18"}})",
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
      R"({"id":2,"jsonrpc":"2.0","method":"tools/list","params":{}})",
      R"({"id":3,"jsonrpc":"2.0","method":"tools/list","params":{"cursor":"c1"}})",
  };
  auto sent = transport->sent();
  // Stops the test on a different count, because the loop below indexes expected by the position
  // in sent.
  ASSERT_EQ(sent.size(), expected.size());
  for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i].jsonString(), expected[i]) << i;
  // The server's version is taken whatever it is.
  EXPECT_EQ(transport->versions(), std::vector<std::string>{"2024-11-05"});

  // The count goes on from the handshake, so this call gets id 4. The script answers it with a
  // tools page; that result is not looked at, only the message that was sent.
  auto called = connection.rawCallTool("echo", json(R"({"x":[1]})"));
  EXPECT_EQ(transport->sent().back().jsonString(),
            R"({"id":4,"jsonrpc":"2.0","method":"tools/call","params":{"arguments":{"x":[1]},"name":"echo"}})");
}

TEST(MCPConnection, OverlappingCallsGetIdsOfTheirOwn) {
  auto transport = std::make_shared<ScriptedMCPTransport>(
      [](const JSONValue& m, std::stop_token) { return answerTo(m, textResult("ok")); });
  MCPConnection connection("s", transport);
  {
    // The block around this vector matters: leaving it destroys the jthreads, which joins them, so
    // all 200 calls are finished before the sent messages are read.
    std::vector<std::jthread> callers;
    for (int i = 0; i < 8; ++i) {
      callers.emplace_back([&] {
        for (int k = 0; k < 25; ++k) EXPECT_EQ(describe(connection.callTool("t", JSONObject{})), "answer ok");
      });
    }
  }
  // A set drops duplicates, so 200 entries with lowest 1 and highest 200 prove that 8 × 25 calls
  // used each number from 1 to 200 exactly once. Every message here has an id because connect(),
  // which also sends a notification, is not called.
  std::set<std::int64_t> ids;
  for (const JSONValue& m : transport->sent()) ids.insert(*m.find("id")->intValue());
  EXPECT_EQ(ids.size(), 200u);
  EXPECT_EQ(*ids.begin(), 1);
  EXPECT_EQ(*ids.rbegin(), 200);
}

// The script hands out the same cursor with every page, so only the connection's own limit can end
// the loop. Reaching the limit is not a failure: the tools read so far are returned.
TEST(MCPConnection, StopsPagingAfterAHundredRequests) {
  std::atomic<int> pages = 0;
  auto transport = std::make_shared<ScriptedMCPTransport>([&](const JSONValue& m, std::stop_token) {
    if (m.find("method")->stringValue() == "initialize") return answerTo(m, JSONObject{});
    // Counts tools/list requests only, since initialize returned above. The number goes into the
    // tool name, so the last name, t100, shows which page was read last.
    const int page = ++pages;
    return answerTo(
        m, JSONObject{{"tools", JSONArray{JSONObject{{"name", "t" + std::to_string(page)}}}}, {"nextCursor", "more"}});
  });
  MCPConnection connection("s", transport);
  auto tools = connection.connect("quv-mac", "1");
  ASSERT_TRUE(tools) << tools.error().describe();
  EXPECT_EQ(pages.load(), 100);
  ASSERT_EQ(tools->size(), 100u);
  EXPECT_EQ(tools->back().name, "t100");
  EXPECT_TRUE(transport->versions().empty());  // no version in the answer: none is set
}

// One bad entry does not spoil a page: it is skipped and its neighbours are kept in their order.
TEST(MCPConnection, KeepsOnlyNamedToolsAndTheirSchemasAsListed) {
  const JSONValue page = json(R"({"tools":[
      {"name":"plain"},
      {"name":""},
      {"name":7},
      {"description":"nameless"},
      "just text",
      {"name":"described","description":"does things","inputSchema":{"type":"object","required":["a"]}},
      {"name":"odd","description":5,"inputSchema":null},
      {"name":"listed","inputSchema":[1,2]}]})");
  // A tool listed without a schema gets {"type":"object"}, while a schema that is present is kept
  // untouched, even null or an array. A description that is not a string reads as empty, and the
  // tool stays.
  const std::vector<MCPToolDefinition> expected = {
      {"plain", "", json(R"({"type":"object"})")},
      {"described", "does things", json(R"({"type":"object","required":["a"]})")},
      {"odd", "", nullptr},
      {"listed", "", json("[1,2]")},
  };
  EXPECT_EQ(MCPConnection::readToolPage(page), expected);
  // A tools value that is not an array, or a page that is not an object, gives an empty list and
  // no error.
  EXPECT_TRUE(MCPConnection::readToolPage(json(R"({"tools":{"name":"x"}})")).empty());
  EXPECT_TRUE(MCPConnection::readToolPage(json("[]")).empty());
}

// Runs without connect(): a call needs no handshake at this level, so each case is one request and
// one scripted answer.
TEST(MCPConnection, ReadsToolResultsAndErrorAnswers) {
  struct Case {
    const char* answer;  // the whole answer, "ID" standing for the request's id
    // The expected text from describe(), prefix included.
    const char* reads;
  };
  // Text blocks are joined with nothing between them, and blocks without both type "text" and a
  // string text are skipped. isError counts only as the boolean true, so "true" in quotes is a
  // plain answer. The mere presence of an error key makes a failure, even when it is null beside a
  // result. Codes that are no whole number in range, such as 1.5 or 1e30, become 0, and an absent
  // message reads "error".
  const Case cases[] = {
      {R"({"result":{"content":[{"type":"text","text":"a"},{"type":"image","data":"x"},{"type":"text","text":"b"}]}})",
       "answer ab"},
      {R"({"result":{"content":[{"type":"image","data":"x","mimeType":"image/png"}]}})", "answer "},
      {R"({"result":{"content":[{"type":"text"},{"type":"text","text":1},"text",{"text":"untyped"}]}})", "answer "},
      {R"({"result":{"content":[{"type":"text","text":"x"}],"isError":"true"}})", "answer x"},
      {R"({"result":{"content":[{"type":"text","text":"bad"}],"isError":true}})", "error bad"},
      {R"({"result":{"content":"text"}})", "answer "},
      {R"({"result":[1]})", "answer "},
      {R"({"result":null})", "answer "},
      {R"({})", "answer "},
      {R"({"error":{"code":-32601,"message":"Method not found"}})", "failure Method not found (-32601)"},
      {R"({"error":{"code":1.5}})", "failure error (0)"},
      {R"({"error":"boom"})", "failure error (0)"},
      {R"({"error":null,"result":{"content":[]}})", "failure error (0)"},
      {R"({"error":{"code":1e30,"message":"big"}})", "failure big (0)"},
  };
  for (const Case& c : cases) {
    auto transport = std::make_shared<ScriptedMCPTransport>([&](const JSONValue& m, std::stop_token) {
      JSONValue out = json(c.answer);
      // Copies the id from the request so the answer matches it. The case text has to be an object
      // for this, and emplace would leave an id already in it alone.
      out.asObject()->emplace("id", *m.find("id"));
      return out;
    });
    MCPConnection connection("s", transport);
    EXPECT_EQ(describe(connection.rawCallTool("t", JSONObject{})), c.reads) << c.answer;
  }

  // An error answer ends the handshake too, and a failed tool-list page drops what was read before.
  auto failing = std::make_shared<ScriptedMCPTransport>([](const JSONValue& m, std::stop_token) {
    if (m.find("method")->stringValue() == "initialize") return answerTo(m, JSONObject{});
    if (m.find("params")->find("cursor")) return errorTo(m, json(R"({"code":-32000,"message":"page gone"})"));
    return answerTo(m, json(R"({"tools":[{"name":"a"}],"nextCursor":"2"})"));
  });
  // The first page with tool "a" was read without trouble, yet the caller gets only the error of
  // the second page and no partial list.
  auto tools = MCPConnection("s", failing).connect("quv-mac", "1");
  ASSERT_FALSE(tools);
  EXPECT_EQ(tools.error(), MCPFailure(MCPError::rpc(-32000, "page gone")));
}

TEST(MCPConnection, TransportFailuresPassThroughAndCloseClosesTheTransport) {
  auto transport = std::make_shared<ScriptedMCPTransport>(
      [](const JSONValue&, std::stop_token) -> std::expected<JSONValue, MCPFailure> {
        return std::unexpected(MCPFailure(MCPError::http(503, "busy")));
      });
  MCPConnection connection("s", transport);
  auto tools = connection.connect("quv-mac", "1");
  ASSERT_FALSE(tools);
  EXPECT_EQ(tools.error(), MCPFailure(MCPError::http(503, "busy")));
  // The handshake ends at the first failure: neither the initialized notification nor tools/list
  // goes out.
  EXPECT_EQ(transport->methods(), std::vector<std::string>{"initialize"});
  EXPECT_EQ(transport->closes(), 0);  // closing is the owner's
  connection.close();
  EXPECT_EQ(transport->closes(), 1);
}

TEST(MCPConnection, RetriesOnceForAnInactiveSession) {
  const std::string inactive = R"({"error":"inactive_session"})";
  struct Case {
    const char* name;
    // The script repeats the last entry if more calls come than are listed.
    std::vector<std::expected<JSONValue, MCPFailure>> answers;  // one per call, in order
    // Whether the filter gets an inactive hook; without one there is no second call.
    bool hook;
    // Whether a stop is requested before the call. The call still goes out once, but is not
    // repeated.
    bool stopped;
    std::string reads;
    int calls;
    // The calling sessions the inactive hook was given, one per time it ran.
    std::vector<std::optional<std::string>> told;
  };
  const auto inactiveAnswer = textResult(inactive, true);
  // The retry depends on the word with its JSON quotes, found in either an error result or the
  // body of an HTTP failure. The same text in a successful result is an ordinary answer. In the
  // last case the repeated call reports it again: two calls, one hook run, and that second report
  // is returned.
  const std::vector<Case> cases = {
      {"inactive error answer", {inactiveAnswer, textResult("sent")}, true, false, "answer sent", 2, {"s1"}},
      {"inactive failure",
       {std::unexpected(MCPFailure(MCPError::http(403, inactive))), textResult("sent")},
       true,
       false,
       "answer sent",
       2,
       {"s1"}},
      {"word without quotes", {textResult("inactive_session", true)}, true, false, "error inactive_session", 1, {}},
      {"inactive but not an error", {textResult(inactive)}, true, false, "answer " + inactive, 1, {}},
      {"stopped", {inactiveAnswer}, true, true, "error " + inactive, 1, {}},
      {"no inactive hook", {inactiveAnswer}, false, false, "error " + inactive, 1, {}},
      {"second report is the answer", {inactiveAnswer, inactiveAnswer}, true, false, "error " + inactive, 2, {"s1"}},
  };
  for (const Case& c : cases) {
    std::atomic<std::size_t> next = 0;
    auto transport = std::make_shared<ScriptedMCPTransport>(
        [&](const JSONValue& m, std::stop_token) -> std::expected<JSONValue, MCPFailure> {
          // The index is held at the last answer, so an unexpected extra call shows up in the call
          // count below and does not throw from at().
          const auto& answer = c.answers.at(std::min(next++, c.answers.size() - 1));
          if (!answer) return std::unexpected(answer.error());
          return answerTo(m, *answer);
        });
    auto filter = std::make_shared<MCPCallFilter>();
    std::vector<std::optional<std::string>> told;
    if (c.hook)
      filter->setInactive([&](const std::optional<std::string>& session, std::stop_token) { told.push_back(session); });
    MCPConnection connection("dispatch", transport, filter);
    std::stop_source stop;
    if (c.stopped) stop.request_stop();
    auto result = connection.callTool("dispatch_send", JSONObject{}, MCPCallScope{"s1", stop.get_token()});
    EXPECT_EQ(describe(result), c.reads) << c.name;
    EXPECT_EQ(static_cast<int>(transport->sent().size()), c.calls) << c.name;
    EXPECT_EQ(told, c.told) << c.name;
  }
}

// The hook stands between callTool() and the server: it can answer alone, or use forward to send a
// changed tool name and arguments and then rework what comes back.
TEST(MCPConnection, RunHookSeesEveryCallAndMayAnswerItself) {
  auto transport = std::make_shared<ScriptedMCPTransport>([](const JSONValue& m, std::stop_token) {
    return answerTo(m, textResult("server saw " + m.find("params")->jsonString()));
  });
  auto filter = std::make_shared<MCPCallFilter>();
  MCPConnection connection("dispatch", transport, filter);

  std::vector<std::string> seen;
  // The hook is set after the connection was built and still takes effect, because connection and
  // test share one filter object.
  filter->set([&](const std::string& tool, const JSONValue& arguments, const MCPCallFilter::Forward& forward,
                  const MCPCallScope& scope) -> MCPCallFilter::Result {
    seen.push_back(tool + " " + arguments.jsonString() + " " + scope.callingSession.value_or("-"));
    if (tool == "local") return MCPToolAnswer{"answered here", false};
    // Forwarding {"a":2} for "send" puts {"sealed":{"a":2}} for "sealed_send" on the wire. The
    // script echoes the params, so the expected text shows both the outgoing change and the one
    // made to the answer.
    auto first = forward("sealed_" + tool, JSONObject{{"sealed", arguments}});
    if (!first) return first;
    return MCPToolAnswer{first->text + " and opened", first->isError};
  });
  EXPECT_EQ(describe(connection.callTool("local", JSONObject{{"a", 1}}, {"s9", {}})), "answer answered here");
  EXPECT_TRUE(transport->sent().empty());
  // No scope is passed, so the hook sees no calling session and records "-".
  EXPECT_EQ(describe(connection.callTool("send", JSONObject{{"a", 2}})),
            R"(answer server saw {"arguments":{"sealed":{"a":2}},"name":"sealed_send"} and opened)");
  EXPECT_EQ(seen, (std::vector<std::string>{R"(local {"a":1} s9)", R"(send {"a":2} -)"}));

  // Clearing the hook sends calls straight through again with their own name and arguments; seen
  // stays at two entries.
  filter->set(nullptr);
  EXPECT_EQ(describe(connection.callTool("send", JSONObject{{"a", 3}})),
            R"(answer server saw {"arguments":{"a":3},"name":"send"})");
  EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
}  // namespace quv
