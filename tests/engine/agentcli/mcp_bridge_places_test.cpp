// The bridge's connections as another local user may try them: a connection keeps its place only once it has
// sent a request with the token; until then it has a few seconds (on the bridge's clock) and is the first to
// go when every place is taken, so idle connections cannot keep the CLI's request out.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/agentcli/mcp_bridge.h"
#include "engine/agentcli/wrapper_process.h"
#include "engine/base/clock.h"
#include "engine/base/files.h"
#include "raw_client.h"

namespace quv {
namespace {

using namespace std::chrono_literals;

// A connection to the bridge that learns its answer's status line, or that the bridge closed it.
class Peer : public RawClient {
 public:
  explicit Peer(std::uint16_t port) : RawClient(port, 30) {}
  std::string answer() { return statusLine(); }
  bool closedByBridge() { return closedByPeer(); }
};

std::string ping(std::string_view token) {
  const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  std::string request = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!token.empty()) request += "Authorization: Bearer " + std::string(token) + "\r\n";
  return request + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

constexpr std::string_view kOK = "HTTP/1.1 200 OK";

struct Rig {
  Rig() {
    auto started = MCPBridge::start({}, [](const std::string&, const JSONValue&) {
      return std::optional<MCPBridge::ToolAnswer>(MCPBridge::ToolAnswer{"done", false});
    }, clock);
    EXPECT_TRUE(started) << (started ? "" : started.error().describe());
    if (started) bridge = *started;
  }
  ~Rig() {
    if (bridge) bridge->close();
  }
  // The CLI's request on a connection of its own.
  std::string cliPing() {
    Peer cli(bridge->port());
    EXPECT_TRUE(cli.connected());
    cli.send(ping(bridge->token()));
    return cli.answer();
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<MCPBridge> bridge;
};

TEST(MCPBridgePlaces, ConnectionsWithoutTheTokenGoAtTheHeadDeadlineAndTheCLIsStay) {
  Rig rig;
  ASSERT_TRUE(rig.bridge);
  const std::string token = rig.bridge->token();
  Peer silent(rig.bridge->port());
  Peer partial(rig.bridge->port());
  Peer wrongToken(rig.bridge->port());
  Peer late(rig.bridge->port());
  Peer cli(rig.bridge->port());
  for (Peer* peer : {&silent, &partial, &wrongToken, &late, &cli}) ASSERT_TRUE(peer->connected());
  ASSERT_TRUE(partial.send("POST /mcp HTTP/1.1\r\nAuthorization: Bearer "));
  ASSERT_TRUE(wrongToken.send(ping(std::string(64, '0'))));
  EXPECT_EQ(wrongToken.answer(), "HTTP/1.1 401 Unauthorized");
  ASSERT_TRUE(cli.send(ping(token)));
  EXPECT_EQ(cli.answer(), kOK);

  // Just short of the deadline a request with the token still counts, and keeps that connection.
  rig.clock->advance(MCPBridge::kHeadDeadline - 1ms);
  ASSERT_TRUE(late.send(ping(token)));
  EXPECT_EQ(late.answer(), kOK);

  rig.clock->advance(1ms);
  EXPECT_TRUE(silent.closedByBridge());
  EXPECT_TRUE(partial.closedByBridge());
  EXPECT_TRUE(wrongToken.closedByBridge());
  // The authenticated ones may idle as long as they like.
  rig.clock->advance(std::chrono::hours(1));
  for (Peer* kept : {&cli, &late}) {
    ASSERT_TRUE(kept->send(ping(token)));
    EXPECT_EQ(kept->answer(), kOK);
  }
}

TEST(MCPBridgePlaces, ANewConnectionTakesThePlaceOfTheOldestUnauthenticatedOne) {
  Rig rig;
  ASSERT_TRUE(rig.bridge);
  Peer authenticated(rig.bridge->port());
  ASSERT_TRUE(authenticated.send(ping(rig.bridge->token())));
  ASSERT_EQ(authenticated.answer(), kOK);
  std::vector<std::unique_ptr<Peer>> idle;
  for (std::size_t i = 1; i < MCPBridge::kMaxConnections; ++i) {
    idle.push_back(std::make_unique<Peer>(rig.bridge->port()));
    ASSERT_TRUE(idle.back()->connected());
  }
  // Every place is taken: the CLI's next connection is served, and the oldest idle one is the one that went.
  EXPECT_EQ(rig.cliPing(), kOK);
  EXPECT_TRUE(idle.front()->closedByBridge());
  ASSERT_TRUE(authenticated.send(ping(rig.bridge->token())));
  EXPECT_EQ(authenticated.answer(), kOK);
  // The next idle one in line is still there: it is served when it sends the token.
  ASSERT_TRUE(idle[1]->send(ping(rig.bridge->token())));
  EXPECT_EQ(idle[1]->answer(), kOK);
}

// Another local user (uid 65534, through setpriv) opens 40 connections to the bridge and leaves them idle;
// it reports how many the bridge has closed once the test tells it to look.
TEST(MCPBridgePlaces, FortyIdleConnectionsOfAnotherUserDoNotKeepTheCLIsRequestOut) {
  const char* setpriv = "/usr/bin/setpriv";
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a child as uid 65534 with setpriv";
  if (!std::filesystem::exists(setpriv) || !std::filesystem::exists("/bin/bash")) {
    GTEST_SKIP() << "needs /usr/bin/setpriv and /bin/bash to open connections as another user";
  }
  Rig rig;
  ASSERT_TRUE(rig.bridge);
  const std::string script =
      "fds=(); for i in $(seq 40); do exec {fd}<>/dev/tcp/127.0.0.1/" + std::to_string(rig.bridge->port()) +
      " || exit 3; fds+=($fd); done; echo \"ready $(id -u)\"; read -r _; n=0; "
      "for fd in \"${fds[@]}\"; do IFS= read -r -t 20 -u $fd _; [ $? -eq 1 ] && n=$((n+1)); done; echo \"closed $n\"";
  auto child = WrapperProcess::start({.executable = setpriv,
                                      .arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/bash",
                                                    "-c", script},
                                      .environment = {{"PATH", "/usr/bin:/bin"}}});
  ASSERT_TRUE(child) << child.error().describe();
  const auto deadline = [] { return std::chrono::steady_clock::now() + 30s; };
  const auto ready = (*child)->lines()->next({}, deadline());
  if (!ready || !ready->starts_with("ready ")) {
    (*child)->stop(true);
    if (!ready && (*child)->stderrText().find("setpriv") != std::string::npos) {
      GTEST_SKIP() << "setpriv cannot drop privileges here: " << (*child)->stderrText();
    }
    FAIL() << "the other user's connections: " << ready.value_or("(nothing)") << " " << (*child)->stderrText();
  }
  EXPECT_EQ(*ready, "ready 65534");

  // Before any deadline has passed, the CLI's request is served at once.
  EXPECT_EQ(rig.cliPing(), kOK);
  EXPECT_EQ(rig.cliPing(), kOK);
  // At the deadline every one of the other user's connections has been closed.
  rig.clock->advance(MCPBridge::kHeadDeadline);
  ASSERT_TRUE((*child)->write("look\n"));
  EXPECT_EQ((*child)->lines()->next({}, deadline()).value_or("(nothing)"), "closed 40");
  EXPECT_TRUE((*child)->waitForExit(deadline()));
  (*child)->stop(true);
  EXPECT_EQ(rig.cliPing(), kOK);
}

}  // namespace
}  // namespace quv
