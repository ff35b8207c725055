/*
 * Drives a live MCPBridge with hand-written HTTP/1.1 text and compares whole responses, so header
 * order, lengths and JSON key order all count. The fixture starts a bridge with two tools and a
 * handler that records what it was called with and returns whatever reply the test has set. A
 * message is built by post(), sent by exchange() or rpc() on its own connection, and judged by its
 * raw answer; tests about pipelining, limits and closing hold a RawClient themselves. The handler
 * captures the fixture, so the bridge has to be closed before the fixture's members go.
 */
#include "engine/agentcli/mcp_bridge.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "engine/base/clock.h"
#include "engine/base/files.h"
#include "raw_client.h"
#include "thread_names.h"

namespace quv {
namespace {

using namespace std::chrono_literals;

// An empty token leaves the Authorization header out altogether. The method goes in verbatim,
// which lets a test send "post" in lower case. Content-Length is counted from the body, so two
// results can be joined into one pipelined send.
std::string post(std::string_view token, std::string_view body, std::string_view method = "POST") {
  std::string request = std::string(method) + " /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!token.empty()) request += "Authorization: Bearer " + std::string(token) + "\r\n";
  request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  request += body;
  return request;
}

// The body must be exactly what the bridge serialises, with object keys in sorted order, because
// its size is part of the comparison: a body of {} gives Content-Length: 2.
std::string jsonAnswer(std::string_view body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nContent-Type: application/json\r\n\r\n" + std::string(body);
}

const std::string kUnauthorised = "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n";
const std::string kAccepted = "HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\n\r\n";

// One invocation as the handler saw it. The arguments stay a JSONValue so that null and an empty
// object can be told apart.
struct Call {
  std::string tool;
  JSONValue arguments;
};

class MCPBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The second tool's null schema is there for the tools/list case, where it must come out as
    // {"type":"object"}.
    std::vector<ToolSpec> tools{
        {"Read", "Reads a file", JSONObject{{"type", "object"}, {"required", JSONArray{"path"}}}},
        {"Bare", "No schema", nullptr}};
    // The reply is read when a tool is called, not when the bridge starts, so a test changes the
    // next answer by assigning to `answer` between requests.
    auto started = MCPBridge::start(tools, [this](const std::string& tool, const JSONValue& arguments) {
      std::lock_guard guard(lock);
      calls.push_back({tool, arguments});
      return answer;
    });
    // A failed start ends SetUp before the dereference below. gtest still runs TearDown then,
    // which is why that checks `bridge` for null.
    ASSERT_TRUE(started) << started.error().describe();
    bridge = *started;
  }
  void TearDown() override {
    if (bridge) bridge->close();
  }
  // One request on a fresh connection and its whole response.
  std::string exchange(const std::string& request) {
    // A new client each time keeps one request's outcome from touching the next. The check is
    // EXPECT, not ASSERT, because ASSERT returns without a value and cannot be used in a function
    // that returns a string.
    RawClient client(bridge->port());
    EXPECT_TRUE(client.connected());
    client.send(request);
    return client.response();
  }
  std::string rpc(std::string_view body) { return exchange(post(bridge->token(), body)); }

  // Held by the handler while it appends to `calls` and copies `answer`.
  std::mutex lock;
  std::vector<Call> calls;
  // An empty optional stands for a session that has gone: the bridge then sends a JSON-RPC error
  // instead of a tool result.
  std::optional<MCPBridge::ToolAnswer> answer = MCPBridge::ToolAnswer{"done", false};
  std::shared_ptr<MCPBridge> bridge;
};

TEST_F(MCPBridgeTest, PortAndToken) {
  EXPECT_NE(bridge->port(), 0);
  // 64 lower-case hex digits, the length of 32 bytes written out.
  EXPECT_TRUE(std::regex_match(bridge->token(), std::regex("[0-9a-f]{64}")));
  // No tools and an empty handler are enough to start a bridge. Both bridges live at once here, so
  // they cannot share a port.
  auto other = MCPBridge::start({}, {});
  ASSERT_TRUE(other);
  EXPECT_NE((*other)->token(), bridge->token());
  EXPECT_NE((*other)->port(), bridge->port());
}

TEST_F(MCPBridgeTest, EveryRequestNeedsTheExactBearerToken) {
  const std::string& token = bridge->token();
  std::string wrong = token;
  // Swaps the last character for another hex digit (a final 0 becomes 1, anything else becomes 0),
  // so the wrong token keeps its length and alphabet and differs only at the very end.
  wrong.back() = wrong.back() == '0' ? '1' : '0';
  // In order: no header, a lower-case scheme, an extra space and character, a token one character
  // short, and a space before the colon. The last two show that the token is checked before the
  // method: with a valid token DELETE gives 200 and GET gives 405, but here both give 401.
  const std::vector<std::string> refused{
      post("", "{}"),
      "POST /mcp HTTP/1.1\r\nAuthorization: bearer " + token + "\r\nContent-Length: 0\r\n\r\n",
      "POST /mcp HTTP/1.1\r\nAuthorization: Bearer  " + token + "x\r\nContent-Length: 0\r\n\r\n",
      "POST /mcp HTTP/1.1\r\nAuthorization: Bearer " + token.substr(1) + "\r\nContent-Length: 0\r\n\r\n",
      "POST /mcp HTTP/1.1\r\nAuthorization : Bearer " + token + "\r\nContent-Length: 0\r\n\r\n",
      post(wrong, "{}"),
      post(wrong, "", "DELETE"),
      post("", "", "GET"),
  };
  for (const auto& request : refused) EXPECT_EQ(exchange(request), kUnauthorised) << request;
  std::lock_guard guard(lock);
  EXPECT_TRUE(calls.empty());
}

TEST_F(MCPBridgeTest, MethodsOtherThanPOST) {
  const std::string& token = bridge->token();
  EXPECT_EQ(exchange(post(token, "", "GET")),
            "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nAllow: POST\r\n\r\n");
  // Method names are case-sensitive, so "post" is refused just as GET is.
  EXPECT_EQ(exchange(post(token, "{}", "post")),
            "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nAllow: POST\r\n\r\n");
  EXPECT_EQ(exchange(post(token, "", "DELETE")), "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
}

TEST_F(MCPBridgeTest, BodiesThatAreNotRequests) {
  const std::string parseError = R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})";
  EXPECT_EQ(rpc("{"),
            "HTTP/1.1 400 Bad Request\r\nContent-Length: " + std::to_string(parseError.size()) +
                "\r\nContent-Type: application/json\r\n\r\n" + parseError);
  // These get 202 and no body: a message without an id, one whose id is null, and valid JSON that
  // is not an object. The array shows that a batch is not unpacked, even though its element alone
  // would be a valid ping.
  for (const char* notification : {R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
                                   R"({"jsonrpc":"2.0","id":null,"method":"ping"})",
                                   R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", "7", R"("text")"}) {
    EXPECT_EQ(rpc(notification), kAccepted) << notification;
  }
  // An id without a method is still answered. The missing method counts as an empty name, hence
  // nothing after the colon in the message.
  EXPECT_EQ(rpc(R"({"jsonrpc":"2.0","id":5,"result":{}})"),
            jsonAnswer(R"({"error":{"code":-32601,"message":"method not found: "},"id":5,"jsonrpc":"2.0"})"));
  // The request may omit "jsonrpc", and a string id comes back as a string.
  EXPECT_EQ(rpc(R"({"id":"s","method":"resources/list"})"),
            jsonAnswer(
                R"({"error":{"code":-32601,"message":"method not found: resources/list"},"id":"s","jsonrpc":"2.0"})"));
}

TEST_F(MCPBridgeTest, InitializePingAndTheToolList) {
  struct Case {
    const char* request;
    const char* answer;
  };
  // The protocol version is echoed unchecked, even the number 7, and falls back to 2025-06-18 when
  // absent. Ids are echoed whatever their type, including an object.
  const std::vector<Case> cases{
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})",
       R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"protocolVersion":"2025-03-26","serverInfo":{"name":"quv","version":"1"}}})"},
      {R"({"jsonrpc":"2.0","id":"a","method":"initialize"})",
       R"({"id":"a","jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"protocolVersion":"2025-06-18","serverInfo":{"name":"quv","version":"1"}}})"},
      {R"({"id":2,"method":"initialize","params":{"protocolVersion":7}})",
       R"({"id":2,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"protocolVersion":7,"serverInfo":{"name":"quv","version":"1"}}})"},
      {R"({"id":{"k":[1]},"method":"ping"})", R"({"id":{"k":[1]},"jsonrpc":"2.0","result":{}})"},
      {R"({"id":3,"method":"tools/list"})",
       R"({"id":3,"jsonrpc":"2.0","result":{"tools":[{"description":"Reads a file","inputSchema":{"required":["path"],"type":"object"},"name":"Read"},{"description":"No schema","inputSchema":{"type":"object"},"name":"Bare"}]}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(rpc(c.request), jsonAnswer(c.answer)) << c.request;
}

TEST_F(MCPBridgeTest, ToolCallsGoToTheHandler) {
  EXPECT_EQ(rpc(R"({"id":1,"method":"tools/call","params":{"name":"Read","arguments":{"path":"a.txt"}}})"),
            jsonAnswer(R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"done","type":"text"}],"isError":false}})"));
  // Empty text is replaced by "(no output)" whether or not the error flag is set, and the flag
  // passes through unchanged.
  answer = MCPBridge::ToolAnswer{"", true};
  EXPECT_EQ(rpc(R"({"id":2,"method":"tools/call","params":{"name":"Read"}})"),
            jsonAnswer(R"j({"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"(no output)","type":"text"}],"isError":true}})j"));
  answer = MCPBridge::ToolAnswer{"", false};
  EXPECT_EQ(rpc(R"({"id":3,"method":"tools/call","params":{"name":"Read","arguments":null}})"),
            jsonAnswer(R"j({"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"(no output)","type":"text"}],"isError":false}})j"));
  answer = std::nullopt;
  EXPECT_EQ(rpc(R"({"id":4,"method":"tools/call"})"),
            jsonAnswer(R"({"error":{"code":-32603,"message":"quv session closed"},"id":4,"jsonrpc":"2.0"})"));

  std::lock_guard guard(lock);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].tool, "Read");
  EXPECT_EQ(calls[0].arguments, JSONValue(JSONObject{{"path", "a.txt"}}));
  // Missing arguments reach the handler as an empty object, while the explicit null of the third
  // call stays null. The fourth call has no params at all and still arrives, with an empty tool
  // name.
  EXPECT_EQ(calls[1].arguments, JSONValue(JSONObject{}));
  EXPECT_TRUE(calls[2].arguments.isNull());
  EXPECT_EQ(calls[3].tool, "");
  EXPECT_EQ(calls[3].arguments, JSONValue(JSONObject{}));
}

TEST_F(MCPBridgeTest, PipelinedRequestsAreAnsweredInOrderOnOneConnection) {
  RawClient client(bridge->port());
  ASSERT_TRUE(client.connected());
  // Both requests leave in one send, so the bridge must keep the bytes that follow the first body
  // and read them as the second request.
  ASSERT_TRUE(client.send(post(bridge->token(), R"({"id":1,"method":"ping"})") +
                          post(bridge->token(), R"({"id":2,"method":"ping"})")));
  EXPECT_EQ(client.response(), jsonAnswer(R"({"id":1,"jsonrpc":"2.0","result":{}})"));
  EXPECT_EQ(client.response(), jsonAnswer(R"({"id":2,"jsonrpc":"2.0","result":{}})"));
  // Still open for more.
  ASSERT_TRUE(client.send(post(bridge->token(), R"({"id":3,"method":"ping"})")));
  EXPECT_EQ(client.response(), jsonAnswer(R"({"id":3,"jsonrpc":"2.0","result":{}})"));
}

TEST_F(MCPBridgeTest, UnreadableRequestsEndTheConnectionWithoutAnAnswer) {
  const std::string& token = bridge->token();
  // A request line with only a method, a length one above the limit (67108865 is 2^26 + 1), a
  // negative length, and a 70000-byte header that never ends. The oversized body is never sent, so
  // the header alone must end the connection.
  const std::vector<std::string> cases{
      "POST\r\n\r\n",
      "POST /mcp HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\nContent-Length: 67108865\r\n\r\n",
      "POST /mcp HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\nContent-Length: -1\r\n\r\n",
      "POST /mcp HTTP/1.1\r\nX: " + std::string(70000, 'a'),
  };
  for (const auto& request : cases) {
    RawClient client(bridge->port());
    ASSERT_TRUE(client.connected());
    client.send(request);
    EXPECT_EQ(client.response(), "") << request.substr(0, 40);
  }
  // 64 MiB exactly is read and answered.
  std::string body = R"({"id":1,"method":"ping","pad":")";
  // The 2 leaves room for the closing quote and brace. The opening text is 31 bytes, so 67108831
  // x's bring the total to exactly 67108864.
  body.append((std::size_t{1} << 26) - body.size() - 2, 'x');
  body += "\"}";
  EXPECT_EQ(rpc(body), jsonAnswer(R"({"id":1,"jsonrpc":"2.0","result":{}})"));
}

TEST_F(MCPBridgeTest, CloseEndsOpenConnectionsAndRefusesNewOnes) {
  RawClient open(bridge->port());
  ASSERT_TRUE(open.connected());
  ASSERT_TRUE(open.send(post(bridge->token(), R"({"id":1,"method":"ping"})")));
  // Waiting for an answer proves that the bridge is serving this connection before close() is
  // called.
  ASSERT_FALSE(open.response().empty());
  bridge->close();
  EXPECT_TRUE(open.closedByPeer());
  RawClient late(bridge->port());
  EXPECT_FALSE(late.connected());
  // Closing again must do no harm; TearDown closes once more after this.
  bridge->close();
}

TEST_F(MCPBridgeTest, TheConnectionPastTheCapIsClosedAtOnce) {
  std::vector<std::unique_ptr<RawClient>> clients;
  // Each client is answered before the next one connects, so all of them are known to hold a place
  // when the extra one arrives.
  for (std::size_t i = 0; i < MCPBridge::kMaxConnections; ++i) {
    clients.push_back(std::make_unique<RawClient>(bridge->port()));
    ASSERT_TRUE(clients.back()->connected());
    ASSERT_TRUE(clients.back()->send(post(bridge->token(), R"({"id":1,"method":"ping"})")));
    ASSERT_FALSE(clients.back()->response().empty()) << i;
  }
  RawClient extra(bridge->port());
  // The connection itself succeeds and is closed afterwards; the cap does not show as a refused
  // connect.
  ASSERT_TRUE(extra.connected());
  EXPECT_TRUE(extra.closedByPeer());
  // One of the others leaves; a new connection is served again.
  clients.pop_back();
  bool served = false;
  // The bridge frees the place some time after the client has gone, so this retries up to 100
  // times with 20 ms pauses, about two seconds of waiting.
  for (int attempt = 0; attempt < 100 && !served; ++attempt) {
    RawClient again(bridge->port());
    again.send(post(bridge->token(), R"({"id":1,"method":"ping"})"));
    served = !again.response().empty();
    if (!served) sleepFor(20ms, {});
  }
  EXPECT_TRUE(served);
}

TEST_F(MCPBridgeTest, ThreadsAreNamed) {
  RawClient client(bridge->port());
  client.send(post(bridge->token(), R"({"id":1,"method":"ping"})"));
  // The answer shows that the connection's thread is running, and `client` stays open so that the
  // thread is still there when the names are listed.
  ASSERT_FALSE(client.response().empty());
  const auto names = test::threadNames();
  EXPECT_TRUE(names.contains("quv-mcp-bridge"));
  EXPECT_TRUE(names.contains("quv-mcp-conn"));
}

}  // namespace
}  // namespace quv
