// The MCP manager over scripted transports handed out by its open function: parallel connects under time
// limits, results applied together, duplicates, reconnects, lookups, the dispatch note and closing.
#include "engine/mcp/mcp_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <thread>

#include "engine/base/clock.h"
#include "scripted_mcp_server.h"
#include "support/http_server.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::ScriptedMCPTransport;
using test::toolNamed;
using Kind = MCPServerStatus::Kind;
using State = MCPServerStatus::State;

// A latch the scripted servers wait on.
struct Gate {
  // Guards open. Both methods take it, so a release cannot slip in between a waiter's check and
  // its sleep.
  std::mutex lock;
  std::condition_variable cv;
  // Goes from false to true once and is not reset, so a handler that reaches wait() after the
  // release passes straight through.
  bool open = false;
  void release() {
    std::lock_guard g(lock);
    open = true;
    cv.notify_all();
  }
  // The predicate handles spurious wakeups as well as a release that came first.
  void wait() {
    std::unique_lock g(lock);
    cv.wait(g, [&] { return open; });
  }
};

// Hands out a scripted transport per server name and keeps every one it made.
struct Servers {
  // Filled by add() and fail() before a connect starts and then just looked up, which is why the
  // open function reads it without taking the lock.
  std::map<std::string, std::function<std::expected<std::shared_ptr<MCPTransport>, MCPFailure>()>> byName;
  mutable std::mutex lock;
  // In the order the transports were made. A name that is reopened appears again, so after a
  // reconnect both the old and the new transport can be checked.
  std::vector<std::pair<std::string, std::shared_ptr<ScriptedMCPTransport>>> made;
  // Counts calls of the open function, including those that end in a failure and so add nothing to
  // made.
  std::atomic<int> opens = 0;

  // Registers a factory, not a transport: each open builds a new one with a copy of the handler.
  // The factory captures this, so the Servers object must outlive the open functions it hands out.
  void add(std::string name, ScriptedMCPTransport::Handler handler) {
    byName[name] = [this, name, handler]() -> std::expected<std::shared_ptr<MCPTransport>, MCPFailure> {
      auto transport = std::make_shared<ScriptedMCPTransport>(handler);
      std::lock_guard g(lock);
      made.emplace_back(name, transport);
      return transport;
    };
  }
  // The failure comes from opening itself, before a transport exists, so last() gives null for
  // such a name.
  void fail(std::string name, MCPError error) {
    byName[name] = [error]() -> std::expected<std::shared_ptr<MCPTransport>, MCPFailure> {
      return std::unexpected(MCPFailure(error));
    };
  }
  MCPManager::Open open() {
    return [this](const MCPServerConfig& config) {
      // Counted before the lookup, from whichever thread opens the server. A name that was not
      // registered makes at() throw.
      ++opens;
      return byName.at(config.name)();
    };
  }
  // Searches from the back to find the newest transport of that name. Null means that none has
  // been made yet, which the polling conditions below rely on.
  std::shared_ptr<ScriptedMCPTransport> last(const std::string& name) const {
    std::lock_guard g(lock);
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
      if (it->first == name) return it->second;
    }
    return nullptr;
  }
};

// A config with a command and no url is reported as stdio; http() below fills in the url instead
// and is reported as http.
MCPServerConfig command(std::string name) { return {.name = std::move(name), .command = "server"}; }
MCPServerConfig http(std::string name, std::string url = "https://mcp.example/mcp") {
  return {.name = std::move(name), .url = std::move(url)};
}

// Keeps the order of the tools, so the comparisons below check the order as well as the names.
std::vector<std::string> names(const std::vector<std::shared_ptr<Tool>>& tools) {
  std::vector<std::string> out;
  for (const auto& tool : tools) out.push_back(tool->spec().name);
  return out;
}

// Polls up to 5000 times with a pause of 1 ms, so it gives up after roughly five seconds or more.
// It returns false instead of failing, leaving the caller to choose between EXPECT and ASSERT.
bool waitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 5000; ++i) {
    if (condition()) return true;
    sleepFor(1ms, {});
  }
  return false;
}

TEST(MCPManager, AppliesAllResultsTogetherOnceTheSlowestEnds) {
  // Time moves only when the test advances it, so the one-second limit of "hang" cannot run out
  // while the state in between is being checked.
  ManualClock clock(ManualClock::Sleeps::wait);
  Servers servers;
  servers.add("fast", test::mcpServer({toolNamed("t")}));
  servers.add("hang", test::silentServer());
  servers.fail("broken", MCPError::protocolError("invalid url"));
  servers.add("bus", test::mcpServer({toolNamed("ask")}));
  auto manager = MCPManager::create({.clientName = "quv-mac", .clientVersion = "1", .clock = &clock});

  MCPServerConfig hang = command("hang");
  hang.timeout = 1;
  // Marked local further down: such a server is left out of statuses(), yet counts in servers()
  // and offers its tools.
  MCPServerConfig bus = http("bus", "");
  bus.local = true;
  // connect() blocks until the slowest server has a result, so it needs its own thread for the
  // test to look at the manager meanwhile.
  std::jthread connecting([&] { manager->connect({command("fast"), hang, http("broken"), bus}, servers.open()); });

  // Three messages are the initialize request, the initialized notification and the tool list.
  // Both servers have then been asked everything, but their results must not show yet.
  EXPECT_TRUE(waitFor([&] {
    auto fast = servers.last("fast");
    auto bus = servers.last("bus");
    return fast && bus && fast->methods().size() == 3 && bus->methods().size() == 3;
  }));
  // The hanging server's time limit is the one sleep of one second.
  EXPECT_TRUE(waitFor([&] { return std::ranges::count(clock.sleeps(), Duration(1s)) == 1; }));
  // This includes "broken", whose open fails at once: its failure is held back just like the
  // successes.
  for (const MCPServerStatus& status : manager->statuses()) EXPECT_EQ(status.state, State::connecting()) << status.name;
  EXPECT_EQ(manager->statuses().size(), 3u);  // the local-bus server is never shown
  EXPECT_EQ(manager->servers().size(), 4u);
  EXPECT_TRUE(manager->tools().empty());
  EXPECT_TRUE(manager->isConnecting(false));

  // Must come after the sleep was seen above. If the limit began only after this step, nothing
  // would move the clock past it and join() would block.
  clock.advance(1s);
  connecting.join();
  const std::vector<MCPServerStatus> expected = {
      {"fast", MCPServerConfig::Transport::stdio, State::connected(), {"mcp__fast__t"}},
      {"hang", MCPServerConfig::Transport::stdio, State::failed("no answer within 1s"), {}},
      {"broken", MCPServerConfig::Transport::http, State::failed("invalid url"), {}},
  };
  EXPECT_EQ(manager->statuses(), expected);
  EXPECT_EQ(names(manager->tools()), (std::vector<std::string>{"mcp__fast__t", "mcp__bus__ask"}));
  // A server that ran into its limit has its transport closed, while the connected one stays open
  // until closeAll().
  EXPECT_EQ(servers.last("hang")->closes(), 1);
  EXPECT_EQ(servers.last("fast")->closes(), 0);
  EXPECT_FALSE(manager->isConnecting(false));

  manager->closeAll();
  EXPECT_EQ(servers.last("fast")->closes(), 1);
  EXPECT_EQ(servers.last("bus")->closes(), 1);
  EXPECT_TRUE(manager->tools().empty());  // still read connected, but without a connection
}

TEST(MCPManager, NotesADispatchServerThatIsNotConnected) {
  Servers servers;
  // Opening fails with the sign-in error, so the state is reached without a single message being
  // sent.
  servers.fail("dispatch", MCPError::notSignedIn());
  auto manager = MCPManager::create({.clientName = "quv-mac", .clientVersion = "1"});
  MCPServerConfig dispatch = http("dispatch");
  dispatch.auth = "org";
  dispatch.dispatch = true;
  manager->connect({dispatch}, servers.open());
  EXPECT_EQ(manager->statuses().at(0).state, State::notSignedIn());
  // This state gets its own wording, which asks for a sign-in; the connecting and failed states
  // below promise a reconnect on each run instead.
  EXPECT_EQ(manager->dispatchDownNote(),
            "dispatch 서버가 설정돼 있지만 연결되지 않았다(로그인 안 됨). quv에 로그인해야 연결된다. 그동안 dispatch "
            "도구는 없다. 파일·세션 기록으로 dispatch 상태를 짜 맞추지 말고 사용자에게 알린다.");

  // Uses the overload that takes configs and statuses directly, so each state can be tried without
  // a connection. The failed "other" server comes first in both lists, so a note that simply took
  // the first entry or first failure would give the wrong text.
  const auto note = [&](State state) {
    return MCPManager::dispatchDownNote({http("other"), dispatch},
                                        {{"other", MCPServerConfig::Transport::http, State::failed("x"), {}},
                                         {"dispatch", MCPServerConfig::Transport::http, state, {}}});
  };
  EXPECT_EQ(note(State::connecting()),
            "dispatch 서버가 설정돼 있지만 연결되지 않았다(연결 중). quv가 run마다 다시 연결한다. 그동안 dispatch "
            "도구는 없다. 파일·세션 기록으로 dispatch 상태를 짜 맞추지 말고 사용자에게 알린다.");
  EXPECT_EQ(note(State::failed("HTTP 503")),
            "dispatch 서버가 설정돼 있지만 연결되지 않았다(연결 실패: HTTP 503). quv가 run마다 다시 연결한다. 그동안 "
            "dispatch 도구는 없다. 파일·세션 기록으로 dispatch 상태를 짜 맞추지 말고 사용자에게 알린다.");
  EXPECT_EQ(note(State::connected()), std::nullopt);
  // Without a dispatch server in the configs there is nothing to note, and a dispatch server
  // without a status, on the next line, gives no note either.
  EXPECT_EQ(MCPManager::dispatchDownNote({http("other")}, {}), std::nullopt);
  EXPECT_EQ(MCPManager::dispatchDownNote({dispatch}, {}), std::nullopt);
}

TEST(MCPManager, ASecondConnectWinsOverTheFirst) {
  Gate gate;
  Servers servers;
  // Blocks on its first message until the gate opens, which keeps the first connect unfinished for
  // as long as the test needs.
  servers.add("one", [&](const JSONValue& m, std::stop_token stop) {
    gate.wait();
    return test::mcpServer({toolNamed("t")})(m, stop);
  });
  servers.add("two", test::mcpServer({toolNamed("u")}));
  auto manager = MCPManager::create({.clientName = "quv-mac", .clientVersion = "1"});

  std::jthread first([&] { manager->connect({command("one")}, servers.open()); });
  // Waits until "one" has been sent a message. Without this the second connect could start before
  // the first, and the two would not overlap in the intended order.
  ASSERT_TRUE(waitFor([&] { return servers.last("one") && !servers.last("one")->sent().empty(); }));
  // Runs to its end while the first connect is still blocked, so its result is applied at once.
  manager->connect({command("two")}, servers.open());
  EXPECT_EQ(names(manager->tools()), std::vector<std::string>{"mcp__two__u"});

  // Now "one" answers properly, but too late: its transport is closed and the list set by the
  // second connect stays as it was.
  gate.release();
  first.join();
  EXPECT_EQ(servers.last("one")->closes(), 1);
  EXPECT_EQ(servers.last("two")->closes(), 0);
  EXPECT_EQ(
      manager->statuses(),
      (std::vector<MCPServerStatus>{{"two", MCPServerConfig::Transport::stdio, State::connected(), {"mcp__two__u"}}}));
  EXPECT_EQ(names(manager->tools()), std::vector<std::string>{"mcp__two__u"});
}

TEST(MCPManager, AConnectAskedForEarlierThatRunsLaterChangesNothing) {
  Servers servers;
  servers.add("one", test::mcpServer({toolNamed("t")}));
  servers.add("two", test::mcpServer({toolNamed("u")}));
  auto manager = MCPManager::create({.clientName = "quv-mac", .clientVersion = "1"});
  // Tickets rank connects by when they were asked for, not by when they run. Here the later one is
  // used first.
  const std::uint64_t earlier = manager->connectTicket();
  const std::uint64_t later = manager->connectTicket();

  manager->connect({command("two")}, servers.open(), later);
  // Returns without opening anything, which is why the count of opens stays at 1 and "two" is left
  // alone.
  manager->connect({command("one")}, servers.open(), earlier);
  EXPECT_EQ(servers.opens, 1);
  EXPECT_EQ(servers.last("two")->closes(), 0);
  EXPECT_EQ(
      manager->statuses(),
      (std::vector<MCPServerStatus>{{"two", MCPServerConfig::Transport::stdio, State::connected(), {"mcp__two__u"}}}));

  // The newest ticket replaces the list, closing the old connection.
  manager->connect({command("one")}, servers.open(), manager->connectTicket());
  EXPECT_EQ(servers.last("two")->closes(), 1);
  EXPECT_EQ(names(manager->tools()), std::vector<std::string>{"mcp__one__t"});
}

TEST(MCPManager, DropsToolsWhoseModelNamesCollide) {
  Servers servers;
  // The name given to the model is built from server and tool, with the dot and the space turned
  // into an underscore: "a.b" and "t" give mcp__a_b__t, the same as "a_b" and "t". A hyphen is
  // kept, so "a-b" does not collide. This server also lists "v" twice, which collides with itself.
  servers.add("a.b", test::mcpServer({toolNamed("t"), toolNamed("v"), toolNamed("v")}));
  servers.add("a_b", test::mcpServer({toolNamed("t"), toolNamed("u")}));
  servers.add("other", test::mcpServer({toolNamed("t")}));
  servers.add("a-b", test::mcpServer({toolNamed("w")}));
  servers.add("a b", test::mcpServer({toolNamed("u"), toolNamed("t")}));
  auto manager = MCPManager::create({.clientName = "quv-mac", .clientVersion = "1"});
  MCPServerConfig local = command("a b");
  local.local = true;
  // The order matters: the earlier server keeps a contested name and the later one loses the tool.
  manager->connect({command("a.b"), command("a_b"), command("other"), command("a-b"), local}, servers.open());

  EXPECT_EQ(
      manager->warnings(),
      (std::vector<std::string>{
          R"(mcp: tool "v" of server "a.b" left out: its name mcp__a_b__v is already used by tool "v" of server "a.b")",
          R"(mcp: tool "t" of server "a_b" left out: its name mcp__a_b__t is already used by tool "t" of server "a.b")",
      }));
  // The statuses list the tools left after the collisions. There are four lists for five servers,
  // since the local one has no status.
  std::vector<std::vector<std::string>> tools;
  for (const auto& status : manager->statuses()) tools.push_back(status.tools);
  EXPECT_EQ(tools, (std::vector<std::vector<std::string>>{
                       {"mcp__a_b__t", "mcp__a_b__v"}, {"mcp__a_b__u"}, {"mcp__other__t"}, {"mcp__a-b__w"}}));
  // The local-bus server loses both its tools to earlier ones, silently.
  EXPECT_EQ(names(manager->tools()),
            (std::vector<std::string>{"mcp__a_b__t", "mcp__a_b__v", "mcp__a_b__u", "mcp__other__t", "mcp__a-b__w"}));
  (void)servers;
}

TEST(MCPManager, ReconnectsFailedHTTPServersOneRunAtATime) {
  Gate gate;
  // Set from the test's thread while handlers may run on others, hence atomic.
  std::atomic<bool> up = false;
  Servers servers;
  servers.add("h", [&](const JSONValue& m, std::stop_token stop) -> std::expected<JSONValue, MCPFailure> {
    // Checked before the gate, so the first connect fails straight away with a 503 instead of
    // blocking there.
    if (!up) return std::unexpected(MCPFailure(MCPError::http(503, "")));
    gate.wait();
    return test::mcpServer({toolNamed("t")})(m, stop);
  });
  servers.add("c", [](const JSONValue&, std::stop_token) -> std::expected<JSONValue, MCPFailure> {
    return std::unexpected(MCPFailure(MCPError::closed("the server ended")));
  });
  auto manager = MCPManager::create({.clientName = "quv-mac", .clientVersion = "1"});
  manager->connect({http("h"), command("c")}, servers.open());
  EXPECT_EQ(manager->statuses().at(0).state, State::failed("HTTP 503"));
  EXPECT_EQ(manager->statuses().at(1).state, State::failed("the server ended"));
  EXPECT_EQ(servers.opens.load(), 2);

  up = true;
  // Runs on another thread because its handler stops at the gate, which leaves time to ask for a
  // second reconnect meanwhile.
  std::future<bool> first = std::async(std::launch::async, [&] { return manager->reconnectFailed(servers.open()); });
  // The first connect made two opens, so the third shows that the reconnect is under way.
  ASSERT_TRUE(waitFor([&] { return servers.opens.load() == 3; }));
  EXPECT_EQ(manager->statuses().at(0).state, State::connecting());
  EXPECT_FALSE(manager->reconnectFailed(servers.open()));  // while the first runs
  gate.release();
  // True tells that this call did reconnect something; the refused call above and the idle one
  // below return false.
  EXPECT_TRUE(first.get());
  EXPECT_EQ(servers.opens.load(), 3);  // the command server is not retried
  EXPECT_EQ(manager->statuses().at(0).state, State::connected());
  EXPECT_EQ(manager->statuses().at(1).state, State::failed("the server ended"));

  EXPECT_FALSE(manager->reconnectFailed(servers.open()));  // nothing failed over HTTP
  EXPECT_EQ(servers.opens.load(), 3);
  manager->closeAll();
}

TEST(MCPManager, ReconnectsTheServersOfTheSignIn) {
  Servers servers;
  servers.add("org", test::mcpServer({toolNamed("t")}));
  servers.add("plain", test::mcpServer({toolNamed("t")}));
  auto manager = MCPManager::create({.clientName = "quv-mac", .clientVersion = "1"});
  MCPServerConfig org = http("org");
  org.auth = "org";
  manager->connect({org, http("plain")}, servers.open());
  // Kept by hand, since last() finds the replacement once the server has been reopened.
  auto before = servers.last("org");
  manager->reconnectSignedIn(servers.open());
  EXPECT_EQ(before->closes(), 1);
  EXPECT_NE(servers.last("org"), before);
  EXPECT_EQ(servers.last("plain")->closes(), 0);
  // Two opens for the connect and one for "org"; the server without auth is not touched.
  EXPECT_EQ(servers.opens.load(), 3);
  // The reconnected server keeps its place, so its tools still come first although it was opened
  // last.
  EXPECT_EQ(names(manager->tools()), (std::vector<std::string>{"mcp__org__t", "mcp__plain__t"}));
  manager->closeAll();
}

TEST(MCPManager, FindsTheConnectionsItsClientsUse) {
  Servers servers;
  servers.add("dispatch", test::mcpServer({toolNamed("dispatch_send"), toolNamed("dispatch_workgroups")}));
  servers.add("dispatch-orch", test::mcpServer({toolNamed("orch_send")}));
  servers.add("board", test::mcpServer({toolNamed("bug_report"), toolNamed("bug_mine")}));
  servers.fail("bugs-401", MCPError::http(401, "expired"));
  servers.fail("bugs-down", MCPError::timedOut(3));
  auto manager = MCPManager::create({.clientName = "quv-mac", .clientVersion = "1"});

  MCPServerConfig dispatch = http("dispatch", "https://d.example/mcp");
  dispatch.auth = "org";
  dispatch.dispatch = true;
  // The trailing slash is deliberate variation: the orch server is still found by orchConnection()
  // below.
  MCPServerConfig orch = http("dispatch-orch", "https://d.example/mcp/orch/");
  orch.auth = "org";
  // Neither the host nor the path resembles the other bug servers, so bugsConnection() has to
  // recognise it by the tools it offers.
  MCPServerConfig board = http("board", "https://elsewhere.example/tools");
  board.auth = "org";
  MCPServerConfig expired = http("bugs-401", "https://d.example/mcp/bugs");
  expired.auth = "org";
  manager->connect({dispatch, orch, board, expired}, servers.open());

  EXPECT_EQ(manager->dispatchConnection()->server(), "dispatch");
  EXPECT_EQ(manager->orchConnection()->server(), "dispatch-orch");
  EXPECT_EQ(manager->bugsConnection()->server(), "board");
  // One server must offer all the named tools, in whatever order they are given. The next line
  // names tools of two different servers and so finds none.
  EXPECT_EQ(manager->connection({"dispatch_workgroups", "dispatch_send"})->server(), "dispatch");
  EXPECT_EQ(manager->connection({"dispatch_send", "orch_send"}), nullptr);
  EXPECT_FALSE(manager->bugsUnreachable());  // a rejected token is a sign-in matter
  EXPECT_FALSE(manager->orchConnecting());
  EXPECT_EQ(manager->dispatchDownNote(), std::nullopt);

  MCPServerConfig down = http("bugs-down", "https://d.example/mcp/bugs/");
  down.auth = "org";
  // Replaces the whole list, so the orch and board connections are gone afterwards. The one bug
  // server left has timed out, which counts as unreachable, unlike the 401 above.
  manager->connect({dispatch, down}, servers.open());
  EXPECT_TRUE(manager->bugsUnreachable());
  EXPECT_EQ(manager->orchConnection(), nullptr);
  manager->closeAll();
}

TEST(MCPManager, OffersToolsWithTheirServersTraits) {
  Servers servers;
  servers.add("dispatch", test::mcpServer({toolNamed("dispatch_send")}));
  servers.add("bugs", test::mcpServer({toolNamed("bug_report")}));
  servers.add("dev", test::mcpServer({toolNamed("post")}));
  // Being weak, this does not keep the manager alive; the test locks it later to see that the
  // manager passed in itself.
  std::weak_ptr<const MCPManager> given;
  auto manager = MCPManager::create({
      .clientName = "quv-mac",
      .clientVersion = "1",
      .bugReport = BugReportDefaults{"QUV", "1.0", "Linux"},
      .workgroups =
          [&](std::weak_ptr<const MCPManager> m) {
            given = m;
            return [](const MCPCallScope&) -> std::expected<std::vector<Workgroup>, MCPFailure> {
              return std::vector<Workgroup>{{"g", "me", {{.alias = "me", .isSelf = true, .persona = "dev"}}}};
            };
          },
  });
  MCPServerConfig dispatch = http("dispatch");
  dispatch.auth = "org";
  dispatch.dispatch = true;
  MCPServerConfig bugs = http("bugs", "https://d.example/mcp/bugs");
  bugs.auth = "org";
  // The order here fixes the indexes used below: tools[0] is dispatch, tools[1] is bugs and
  // tools[2] is dev.
  manager->connect({dispatch, bugs, http("dev", "https://d.example/mcp/dev")}, servers.open());

  auto tools = manager->tools();
  ASSERT_EQ(tools.size(), 3u);
  EXPECT_EQ(given.lock(), manager);
  // A cast to a reference throws if the tool is of another type, so a wrong type ends the test
  // here.
  const auto& send = dynamic_cast<const MCPTool&>(*tools[0]);
  const auto& report = dynamic_cast<const MCPTool&>(*tools[1]);
  EXPECT_TRUE(send.isDispatch());
  // The dispatch connection uses the manager's own filter object, whereas the bug server's
  // connection has none.
  EXPECT_EQ(send.connection()->filter(), manager->dispatchFilter());
  EXPECT_TRUE(report.isBugReport());
  EXPECT_FALSE(report.isDispatch());
  EXPECT_EQ(report.connection()->filter(), nullptr);
  // The tool refuses by itself, so the server's last message is still the tool list from
  // connecting.
  EXPECT_EQ(tools[2]->run(JSONObject{}, ToolContext{}, {}), ToolOutput::error(std::string(MCPTool::devSpaceRefusal)));
  EXPECT_EQ(servers.last("dev")->methods().back(), "tools/list");  // nothing was sent
  manager->closeAll();
}

TEST(MCPManager, CloseAllWaitsForRemoteServersOnlyAsLongAsAsked) {
  test::HTTPServer server;
  server.setHandler([](const test::RecordedRequest& r) {
    // Holds back the answer to the session's end until release("delete"), so a close that waited
    // for it would not return in time.
    if (r.method == "DELETE") return test::Response{200, {}, {test::Stall{"delete"}}};
    if (r.body.find("notifications/initialized") != std::string::npos) return test::Response{202, {}, {}};
    // An answer must repeat the id of its request: 1 for the handshake, 2 for the tool list. The
    // same empty tool list serves as the result of both.
    const std::string id = r.body.find("\"id\":1") != std::string::npos ? "1" : "2";
    auto response = test::Response::json(200, R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":{"tools":[]}})");
    // Gives the client a session, and with it a reason to send a DELETE on closing.
    response.headers.emplace_back("Mcp-Session-Id", "s-1");
    return response;
  });
  std::atomic<bool> stdioClosed = false;
  Servers servers;
  servers.add("local-command", test::mcpServer({}));
  const auto http = mcp_transports::opener({});
  // Mixes both kinds: a config with a command gets a scripted transport, and one with a url goes
  // through the real HTTP opener.
  auto open = [&](const MCPServerConfig& config) -> std::expected<std::shared_ptr<MCPTransport>, MCPFailure> {
    if (!config.command.empty()) {
      auto transport = std::make_shared<ScriptedMCPTransport>(test::mcpServer({}));
      // Takes 100 ms before setting the flag, so finding it set after closeAll() shows that the
      // command server's close was waited for.
      transport->onClose = [&] {
        sleepFor(100ms, {});
        stdioClosed = true;
      };
      return transport;
    }
    return http(config);
  };
  auto manager = MCPManager::create({.clientName = "quv-mac", .clientVersion = "1"});
  manager->connect({MCPServerConfig{.name = "remote", .url = server.url("/mcp")}, command("local-command")}, open);
  ASSERT_EQ(manager->statuses().at(0).state, State::connected());

  // Run apart from the test, so that waiting too long shows up as a failed check. The limit of 0.3
  // seconds is far below the 20 seconds allowed next.
  auto closing = std::async(std::launch::async, [&] { manager->closeAll(0.3); });
  const bool returned = closing.wait_for(20s) == std::future_status::ready;
  EXPECT_TRUE(returned) << "closeAll waited for the stalled DELETE";
  EXPECT_TRUE(stdioClosed.load());
  // The four are initialize, the initialized notification, the tool list and the DELETE, which was
  // sent even though nobody waited for its answer.
  EXPECT_TRUE(server.waitForRequests(4));
  EXPECT_EQ(server.requests().back().method, "DELETE");
  // Must come before the wait below: it lets the stalled answer finish, so a closeAll() still
  // blocked on it can end.
  server.release("delete");
  closing.wait();
}

}  // namespace
}  // namespace quv
