// The transports against a real MCP server, @modelcontextprotocol/server-everything from npm (installed by
// scripts/test-peers), over its standard streams and over streamable HTTP.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "engine/json/json_members.h"
#include "engine/mcp/mcp_http_transport.h"
#include "engine/mcp/mcp_stdio_transport.h"
#include "engine/mcp/same_origin_http_client.h"
#include "engine/proc/child_group.h"
#include "everything_server.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

using namespace std::chrono_literals;

using test::everythingServer;
using test::mcpPeers;

// Without an id the message is a JSON-RPC notification, which gets no answer. Null params leave
// the member out, while the default sends an empty object.
JSONValue message(std::optional<int> id, std::string method, JSONValue params = JSONObject{}) {
  JSONObject m{{"jsonrpc", "2.0"}, {"method", std::move(method)}};
  if (id) m.emplace("id", *id);
  if (!params.isNull()) m.emplace("params", std::move(params));
  return m;
}

// Uses id 1; the tests continue with other ids so that answers can be told apart.
const JSONValue initialize = message(1, "initialize",
                                     JSONObject{{"protocolVersion", "2025-06-18"},
                                                {"capabilities", JSONObject{}},
                                                {"clientInfo", JSONObject{{"name", "quv-mac"}, {"version", "1.0"}}}});

// The handshake, the tool list and one call, as the MCP connection makes them.
void talk(MCPTransport& transport) {
  auto hello = transport.request(initialize);
  // A failed ASSERT here leaves talk() only, and the calling test goes on with its next line.
  ASSERT_TRUE(hello) << hello.error().describe();
  auto version = json_members::stringMember(*hello->find("result"), "protocolVersion");
  ASSERT_EQ(version, "2025-06-18");
  // Set before the next message is sent, since over HTTP each message after the handshake has to
  // carry the version as a header.
  transport.setProtocolVersion(*version);
  auto initialized = transport.notify(message(std::nullopt, "notifications/initialized", nullptr));
  ASSERT_TRUE(initialized) << initialized.error().describe();

  auto list = transport.request(message(2, "tools/list"));
  ASSERT_TRUE(list) << list.error().describe();
  const JSONArray* tools = list->find("result")->find("tools")->asArray();
  ASSERT_NE(tools, nullptr);
  // Tied to the installed server package; a release with more or fewer tools changes this number.
  EXPECT_EQ(tools->size(), 13u);
  bool hasEcho = false;
  for (const auto& tool : *tools) hasEcho = hasEcho || json_members::stringMember(tool, "name") == "echo";
  EXPECT_TRUE(hasEcho);

  auto echo = transport.request(
      message(3, "tools/call", JSONObject{{"name", "echo"}, {"arguments", JSONObject{{"message", "hello from quv"}}}}));
  ASSERT_TRUE(echo) << echo.error().describe();
  // Compares the whole result as text, so an extra member or another order of the members would
  // fail too.
  EXPECT_EQ(echo->find("result")->jsonString(), R"({"content":[{"text":"Echo: hello from quv","type":"text"}]})");
}

class NpmMCPServers : public ::testing::Test {
 protected:
  // A skip in SetUp() keeps the test body from running, so the tests can dereference node without
  // checking it.
  void SetUp() override {
    node = test::findNode();
    if (!node || !std::filesystem::exists(everythingServer)) {
      GTEST_SKIP() << "node or @modelcontextprotocol/server-everything is missing (scripts/test-peers)";
    }
  }
  std::optional<std::string> node;
};

TEST_F(NpmMCPServers, AnswersOverStandardStreams) {
  // Declared before the transport, which keeps a pointer to it, so that it is destroyed after the
  // transport.
  ChildGroups registry;
  MCPStdioTransport transport(*node, {everythingServer.string(), "stdio"}, {{"PATH", "/usr/bin:/bin"}}, mcpPeers,
                              MCPStdioOptions{nullptr, &registry});
  talk(transport);
  transport.close();
  // The server's process group is gone from the registry once close() has returned.
  EXPECT_TRUE(registry.snapshot().empty());
  // A request after closing comes back as an error instead of waiting for an answer.
  EXPECT_EQ(transport.request(message(4, "ping")).error().describe(), "the connection was closed");
}

TEST_F(NpmMCPServers, FilesystemServerAnswersOverlappingCalls) {
  const std::filesystem::path server =
      mcpPeers / "node_modules" / "@modelcontextprotocol" / "server-filesystem" / "dist" / "index.js";
  if (!std::filesystem::exists(server)) GTEST_SKIP() << "@modelcontextprotocol/server-filesystem is missing";
  test::TempDir dir;
  for (int i = 0; i < 8; ++i) dir.write("file" + std::to_string(i) + ".txt", "content " + std::to_string(i));
  // Resolves symbolic links, so the allowed folder and the paths asked for below are spelled the
  // same way even if the temporary folder is reached through a link.
  const std::string root = std::filesystem::canonical(dir.path()).string();
  MCPStdioTransport transport(*node, {server.string(), root}, {{"PATH", "/usr/bin:/bin"}}, std::nullopt);
  auto hello = transport.request(initialize);
  ASSERT_TRUE(hello) << hello.error().describe();
  ASSERT_TRUE(transport.notify(message(std::nullopt, "notifications/initialized", nullptr)));

  std::vector<std::string> texts(8);
  {
    // The threads join when this vector is destroyed at the end of the block, so texts is complete
    // before it is compared.
    std::vector<std::jthread> callers;
    for (int i = 0; i < 8; ++i) {
      // The index is captured by value because the loop moves on while the threads run. Each
      // thread writes its own element, so texts needs no lock.
      callers.emplace_back([&, i] {
        // The ids run from 10 to 17, one for each caller, so overlapping answers can be matched
        // whatever order they arrive in.
        auto read = transport.request(
            message(10 + i, "tools/call",
                    JSONObject{{"name", "read_text_file"},
                               {"arguments", JSONObject{{"path", root + "/file" + std::to_string(i) + ".txt"}}}}));
        // An error is stored as text as well, so the comparison below shows what went wrong.
        texts[i] =
            read ? read->find("result")->find("content")->asArray()->at(0).find("text")->stringValue().value_or("")
                 : read.error().describe();
      });
    }
  }
  for (int i = 0; i < 8; ++i) EXPECT_EQ(texts[i], "content " + std::to_string(i));

  // A path outside the allowed folder is refused by the tool, an answer like any other.
  auto refused = transport.request(message(
      20, "tools/call", JSONObject{{"name", "read_text_file"}, {"arguments", JSONObject{{"path", "/etc/hostname"}}}}));
  ASSERT_TRUE(refused) << refused.error().describe();
  EXPECT_EQ(refused->find("result")->find("isError")->jsonString(), "true");
}

// Sends through the real client and keeps every exchange for the test to look at.
class RecordingClient final : public HTTPClient {
 public:
  explicit RecordingClient(std::shared_ptr<const HTTPClient> inner) : inner_(std::move(inner)) {}
  std::expected<HTTPAnswer, ModelError> send(const HTTPRequest& request, std::stop_token stop) const override {
    auto answer = inner_->send(request, stop);
    // Taken after the inner send has returned, so requests can overlap. The exchanges are
    // therefore in the order in which they ended.
    std::lock_guard g(lock);
    // A send that failed is kept too, with no response.
    exchanges.emplace_back(request, answer ? std::optional<HTTPResponse>(answer->response) : std::nullopt);
    return answer;
  }
  // Mutable because send() is const and still has to record.
  mutable std::mutex lock;
  mutable std::vector<std::pair<HTTPRequest, std::optional<HTTPResponse>>> exchanges;

 private:
  std::shared_ptr<const HTTPClient> inner_;
};

TEST_F(NpmMCPServers, AnswersOverStreamableHTTP) {
  test::EverythingOverHTTP server(*node);
  ASSERT_FALSE(server.url.empty()) << "the server did not start";
  const std::string url = server.url;
  auto http = std::make_shared<SameOriginHTTPClient>(32 * 1024 * 1024, 300, true, "");
  auto recording = std::make_shared<RecordingClient>(http);
  MCPHTTPTransport transport(url, {}, nullptr, nullptr, recording);
  talk(transport);
  // Read before close(), which clears it; the value is needed for the checks and the stale request
  // below.
  const auto session = transport.sessionID();
  ASSERT_TRUE(session);
  transport.close();
  EXPECT_FALSE(transport.sessionID());

  // Read without the lock, as the transport is closed and its calls have returned. The five are
  // initialize, the notification, the tool list, the echo call and the DELETE.
  auto exchanges = recording->exchanges;
  ASSERT_EQ(exchanges.size(), 5u);
  const HTTPResponse& hello = *exchanges[0].second;
  EXPECT_NE(hello.header("Content-Type").value_or("").find("text/event-stream"), std::string::npos);
  EXPECT_EQ(hello.header("mcp-session-id"), session);
  // The handshake cannot carry a session id, since the server hands it out in the answer to it.
  EXPECT_FALSE(exchanges[0].first.header("Mcp-Session-Id"));
  // Starts at 1 to leave out the handshake; index 4 is the closing DELETE.
  for (std::size_t i = 1; i < exchanges.size(); ++i) {
    EXPECT_EQ(exchanges[i].first.method, i == 4 ? "DELETE" : "POST");
    EXPECT_EQ(exchanges[i].first.header("Mcp-Session-Id"), session) << i;
    EXPECT_EQ(exchanges[i].first.header("MCP-Protocol-Version"), "2025-06-18") << i;
    ASSERT_TRUE(exchanges[i].second);
    EXPECT_LT(exchanges[i].second->status, 300) << i;
  }

  // The server has ended the session: a POST that still carries its id is refused.
  HTTPRequest stale{.url = url, .method = "POST", .body = message(5, "tools/list").jsonString()};
  stale.setHeader("Content-Type", "application/json");
  stale.setHeader("Accept", "application/json, text/event-stream");
  stale.setHeader("Mcp-Session-Id", *session);
  auto refused = http->send(stale);
  // An HTTP refusal still counts as an answer here, so the status is checked separately.
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->response.status, 400);
}

}  // namespace
}  // namespace quv
