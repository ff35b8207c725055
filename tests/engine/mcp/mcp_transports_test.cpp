// The open function: which transport a server setting gets, with which token, renewal and extra headers,
// and which settings it refuses; and the plain launch of command servers.
#include "engine/mcp/mcp_transports.h"

#include <gtest/gtest.h>

#include <atomic>

#include "engine/mcp/mcp_http_transport.h"
#include "engine/mcp/mcp_stdio_transport.h"
#include "support/http_server.h"
#include "support/scoped_env.h"

namespace quv {
namespace {

using test::HTTPServer;
using test::Response;

TEST(MCPTransports, PlainLaunchRunsTheCommandWithoutThisSystemsKeys) {
  // These values stand for keys in the test process's own environment, from which the launch
  // environment is built; X is there to be overridden by the setting.
  test::ScopedEnv key("ANTHROPIC_API_KEY", "sk-secret");
  test::ScopedEnv search("TAVILY_API_KEY", "tv-secret");
  test::ScopedEnv x("X", "old");
  const auto launch = mcp_transports::plainLaunch(MCPServerConfig{
      .name = "s", .command = "C", .args = {"A1", "A2"}, .env = {{"X", "1"}, {"TAVILY_API_KEY", "mine"}}});
  // The command is handed to env as its first argument, so a bare name like C is looked up on the
  // PATH and the setting needs no full path.
  EXPECT_EQ(launch.executable, "/usr/bin/env");
  EXPECT_EQ(launch.arguments, (std::vector<std::string>{"C", "A1", "A2"}));
  // The setting's own value replaces the inherited "old".
  EXPECT_EQ(launch.environment.at("X"), "1");
  EXPECT_FALSE(launch.environment.contains("ANTHROPIC_API_KEY"));
  EXPECT_EQ(launch.environment.at("TAVILY_API_KEY"), "mine");  // the setting passes it on on purpose
  // Variables that are neither removed nor overridden are passed on. The test needs PATH to be set
  // in its own environment.
  EXPECT_EQ(launch.environment.at("PATH"), std::getenv("PATH"));
}

// The renewal function captures this object by pointer, so a recorder must outlive the transports
// opened with its options.
struct Recorder {
  std::atomic<int> renewals = 0;
  mcp_transports::OpenerOptions options(bool signedIn, std::optional<std::string> clientToken) {
    mcp_transports::OpenerOptions out;
    // Without an account the token source is left unset, which is how the opener learns that
    // nobody is signed in.
    if (signedIn) {
      out.token = [](std::stop_token) -> std::expected<std::string, MCPFailure> { return "account"; };
    }
    out.clientToken = [clientToken](const std::string& id) -> MCPHTTPTransport::TokenSource {
      // A null source means that there is no sign-in for this client. Otherwise the token joins
      // both parts, so "c" and the id "app1" give "c-app1" and show that the right id was asked
      // for.
      if (!clientToken) return nullptr;
      return [token = *clientToken + "-" + id](std::stop_token) -> std::expected<std::string, MCPFailure> {
        return token;
      };
    };
    out.dispatchHeaders = [](const std::optional<std::string>&) { return HTTPHeaderFields{{"X-Dispatch-Client-Kind", "quv-mac"}}; };
    // The renewal reports success and is counted, but the token source goes on returning the same
    // "account".
    out.renewToken = [this](std::stop_token) -> std::expected<void, MCPFailure> {
      ++renewals;
      return {};
    };
    return out;
  }
};

TEST(MCPTransports, OpensHTTPServersWithTheirTokenRenewalAndHeaders) {
  HTTPServer server;
  // Refusing every request with 401 is what gives a transport cause to renew its token.
  server.setHandler([](const test::RecordedRequest&) { return Response::text(401, "no"); });
  const std::string url = server.url("/mcp");
  const std::string orch = server.url("/mcp/orch/");
  MCPServerConfig::DefaultMark marked{true};
  struct Case {
    const char* name;
    MCPServerConfig config;
    bool signedIn;
    std::optional<std::string> clientToken;
    std::string outcome;  // the open failure, or what the server saw: bearer, renewals, dispatch header
  };
  // One renewal is expected only for a default-marked "org" server that is not the dispatch
  // server. The dispatch header goes to the dispatch server and to the orchestrator channel. A
  // client id takes the place of the account, so without a client token the open fails even though
  // the account is signed in.
  const std::vector<Case> cases = {
      {"other scheme", {.url = "ftp://127.0.0.1/mcp"}, true, "c", "invalid url"},
      {"not a url", {.url = "not a url"}, true, "c", "invalid url"},
      {"plain", {.url = url}, true, "c", "bearer - renewals 0 dispatch -"},
      {"org without account", {.url = url, .auth = "org"}, false, "c", "not signed in"},
      {"org, user-added", {.url = url, .auth = "org"}, true, "c", "bearer account renewals 0 dispatch -"},
      {"org, default-marked",
       {.url = url, .auth = "org", .defaultMark = marked},
       true,
       "c",
       "bearer account renewals 1 dispatch -"},
      {"dispatch, default-marked",
       {.url = url, .auth = "org", .dispatch = true, .defaultMark = marked},
       true,
       "c",
       "bearer account renewals 0 dispatch quv-mac"},
      {"orchestrator channel", {.url = orch, .auth = "org"}, true, "c", "bearer account renewals 0 dispatch quv-mac"},
      {"client sign-in", {.url = url, .authClientID = "app1"}, false, "c", "bearer c-app1 renewals 0 dispatch -"},
      {"client sign-in missing",
       {.url = url, .auth = "org", .authClientID = "app1", .defaultMark = marked},
       true,
       std::nullopt,
       "not signed in"},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    // All cases share one server, so the requests seen so far are counted first; the entry at that
    // index is then the first one this case sent.
    const std::size_t before = server.requestCount();
    auto transport = mcp_transports::opener(recorder.options(c.signedIn, c.clientToken))(c.config);
    if (!transport) {
      EXPECT_EQ(transport.error().describe(), c.outcome) << c.name;
      continue;
    }
    ASSERT_NE(dynamic_cast<MCPHTTPTransport*>(transport->get()), nullptr) << c.name;
    auto answer = (*transport)->request(JSONObject{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}});
    ASSERT_FALSE(answer) << c.name;
    // The server refuses the repeated request too, so the failure reads the same with and without
    // a renewal.
    EXPECT_EQ(answer.error().describe(), "HTTP 401: no") << c.name;
    const auto seen = server.requests().at(before);
    const std::string bearer = seen.header("Authorization").value_or("Bearer -").substr(7);
    EXPECT_EQ("bearer " + bearer + " renewals " + std::to_string(recorder.renewals.load()) + " dispatch " +
                  seen.header("X-Dispatch-Client-Kind").value_or("-"),
              c.outcome)
        << c.name;
  }
}

TEST(MCPTransports, AcceptsSchemesInCapitalsAndLeavesCommandsToTheirFirstRequest) {
  Recorder recorder;
  auto open = mcp_transports::opener(recorder.options(false, std::nullopt));
  // Opening only builds the transport, so a host under .invalid, a name reserved never to resolve,
  // does no harm here.
  auto https = open(MCPServerConfig{.url = "HTTPS://example.invalid/mcp"});
  ASSERT_TRUE(https) << https.error().describe();
  EXPECT_NE(dynamic_cast<MCPHTTPTransport*>(https->get()), nullptr);

  // A command that does not exist still opens; the child is not started before the first request,
  // and that request is where the failure shows.
  auto missing = open(MCPServerConfig{.name = "m", .command = "quv-no-such-command-here"});
  ASSERT_TRUE(missing) << missing.error().describe();
  ASSERT_NE(dynamic_cast<MCPStdioTransport*>(missing->get()), nullptr);
  auto answer = (*missing)->request(JSONObject{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}});
  // Only the failure itself is checked, not its wording.
  EXPECT_FALSE(answer);
  (*missing)->close();
}

}  // namespace
}  // namespace quv
