// The app-wide MCP servers against server-everything: connecting, the tools runs get, losing and regaining
// a server through the reconnector, the list's sources and problems, and the edits of the user's list.
#include <sys/stat.h>

#include "../mcp_rig.h"

namespace quv::app {
namespace {

// The statuses are read before this test pumps any events, so both rows must already say
// connecting when make() returns. Only the pumped wait that follows lets the connects finish.
TEST(MCPApp, ServersGoFromConnectingToConnectedAndRunsGetTheirTools) {
  MCPRig rig;
  if (rig.peersMissing()) GTEST_SKIP() << "server-everything is not installed (scripts/test-peers)";
  test::EverythingOverHTTP web(*rig.node);
  ASSERT_FALSE(web.url.empty());
  // The order in this list is the order of the status rows: index 0 is the stdio server "ev" and
  // index 1 the HTTP server "web", which the transport checks below rely on.
  rig.writeSettings(R"({"mcp_servers":[)" + rig.stdioServer("ev") + "," + MCPRig::httpServer("web", web.url) + "]}");
  rig.make();
  using Kind = MCPServerStatus::Kind;
  EXPECT_EQ(rig.kinds(), (std::vector<Kind>{Kind::connecting, Kind::connecting}));
  EXPECT_EQ((*rig.m().mcpStatuses)[0].transport, MCPServerConfig::Transport::stdio);
  EXPECT_EQ((*rig.m().mcpStatuses)[1].transport, MCPServerConfig::Transport::http);
  ASSERT_TRUE(pumpUntil([&] { return rig.settled(); }, 60s));
  EXPECT_EQ(rig.kinds(), (std::vector<Kind>{Kind::connected, Kind::connected}));
  // No project list was refreshed for "/anywhere", so the app-wide tools apply there. A tool's
  // name is built from its server's name, so "echo" of server "ev" becomes "mcp__ev__echo" and the
  // two servers' equal tool names don't collide.
  const auto tools = rig.m().sessionMCPTools("/anywhere");
  EXPECT_TRUE(rig.hasTool(tools, "mcp__ev__echo"));
  EXPECT_TRUE(rig.hasTool(tools, "mcp__web__echo"));
  EXPECT_FALSE(rig.lost("mcp"));
  EXPECT_FALSE(*rig.m().listProblem);
}

TEST(MCPApp, AKilledHTTPServerIsRetriedAtTheBackOffWaitsUntilItIsBack) {
  MCPRig rig;
  if (rig.peersMissing()) GTEST_SKIP() << "server-everything is not installed (scripts/test-peers)";
  auto web = std::make_unique<test::EverythingOverHTTP>(*rig.node);
  ASSERT_FALSE(web->url.empty());
  // The settings file keeps the URL with this port, so the server started again later must listen
  // on the same one for the unchanged entry to reach it.
  const std::uint16_t port = web->port;
  rig.writeSettings(R"({"mcp_servers":[)" + MCPRig::httpServer("web", web->url) + "]}");
  rig.make();
  ASSERT_TRUE(pumpUntil([&] { return rig.settled(); }, 60s));
  ASSERT_EQ(rig.kinds(), std::vector<MCPServerStatus::Kind>{MCPServerStatus::Kind::connected});

  // The server goes away first and the reload then makes the model connect again, which now has to
  // fail.
  web.reset();
  rig.m().reloadMCP();
  // The failed connect marks "mcp" lost and the reconnector tries at once, then after each wait.
  ASSERT_TRUE(pumpUntil([&] { return rig.settled() && rig.lost("mcp"); }, 60s));
  EXPECT_EQ(rig.kinds(), std::vector<MCPServerStatus::Kind>{MCPServerStatus::Kind::failed});
  // Each pass checks both edges of one wait. For 1000 the clock moves 999 ms and the failure count
  // must stand still, then 1 ms more must bring exactly one further failed attempt. The clock is
  // moved by hand, so the waits cost no real time.
  for (long wait : {1000L, 2000L}) {
    // The clock may move only once the reconnector is waiting; time advanced while an attempt is
    // still running would not count towards the wait being measured.
    ASSERT_TRUE(pumpUntil([&] { return rig.m().mcpReconnector().phase() == ReconnectMachine::Phase::waiting; }, 30s));
    const int failures = rig.m().mcpReconnector().failures();
    rig.advance(std::chrono::milliseconds(wait - 1));
    // These turns give an attempt that came too early the chance to run, otherwise an unchanged
    // count would prove nothing.
    pumpTurns(5);
    EXPECT_EQ(rig.m().mcpReconnector().failures(), failures) << "early before the " << wait << " ms wait ended";
    rig.t->manualClock().advance(1ms);
    ASSERT_TRUE(pumpUntil([&] { return rig.m().mcpReconnector().failures() == failures + 1; }, 30s)) << wait;
  }

  web = std::make_unique<test::EverythingOverHTTP>(*rig.node, port);
  ASSERT_FALSE(web->url.empty());
  // The server is back, but the reconnector finds out only at its next attempt. Two waits have
  // passed, 1000 and 2000 ms, so the third one is 4000 ms.
  ASSERT_TRUE(pumpUntil([&] { return rig.m().mcpReconnector().phase() == ReconnectMachine::Phase::waiting; }, 30s));
  rig.advance(4000ms);
  ASSERT_TRUE(pumpUntil([&] { return !rig.lost("mcp"); }, 60s));
  EXPECT_EQ(rig.kinds(), std::vector<MCPServerStatus::Kind>{MCPServerStatus::Kind::connected});
  // The tools must come back as well as the status, since runs take them from here.
  EXPECT_TRUE(rig.hasTool(rig.m().mcpTools(), "mcp__web__echo"));
}

// The command does not exist, so every attempt fails and no installed peer is needed. The waits
// double from 1000 to 16000 ms; the next doubling would give 32000, which the limit cuts to 30000,
// and the second 30000 shows that the wait stays there.
TEST(MCPApp, AFailedCommandServerAloneKeepsFailingWithWaitsUpToThirtySeconds) {
  MCPRig rig;
  rig.writeSettings(R"({"mcp_servers":[{"name":"gone","command":"/nonexistent/quv-mcp-server"}]})");
  rig.make();
  ASSERT_TRUE(pumpUntil([&] { return rig.settled() && rig.lost("mcp"); }, 60s));
  for (long wait : {1000L, 2000L, 4000L, 8000L, 16000L, 30000L, 30000L}) {
    ASSERT_TRUE(pumpUntil([&] { return rig.m().mcpReconnector().phase() == ReconnectMachine::Phase::waiting; }, 30s));
    // The count is read anew in each pass because the attempt at the end of the pass before raised
    // it by one.
    const int failures = rig.m().mcpReconnector().failures();
    rig.advance(std::chrono::milliseconds(wait - 1));
    pumpTurns(5);
    EXPECT_EQ(rig.m().mcpReconnector().failures(), failures) << wait;
    rig.t->manualClock().advance(1ms);
    ASSERT_TRUE(pumpUntil([&] { return rig.m().mcpReconnector().failures() == failures + 1; }, 30s)) << wait;
  }
  EXPECT_TRUE(rig.lost("mcp"));
}

TEST(MCPApp, SignedOutWithNoServersTheConnectionIsUp) {
  MCPRig rig;
  rig.make();
  ASSERT_TRUE(pumpUntil([&] { return rig.model->connection().lost().empty(); }));
  // With no servers nothing can fail by itself, so the loss is reported by hand. The attempt it
  // triggers has nothing to connect, counts as a success and takes the reconnector back to idle.
  rig.m().mcpReconnector().connectionLost();
  ASSERT_TRUE(pumpUntil([&] { return rig.m().mcpReconnector().phase() == ReconnectMachine::Phase::idle; }));
  EXPECT_FALSE(rig.lost("mcp"));
}

// The managed list is taken whole, not merged: "mine" drops out although only the user's file
// names it. Built in are the names in force that the user's own list lacks, so {both, corp}
// without {mine, both} leaves {corp}. Only the lists are checked, so nothing has to answer at
// these URLs.
TEST(MCPApp, AManagedListReplacesTheUserListAndOnlyItsOwnNamesAreBuiltIn) {
  MCPRig rig;
  rig.writeSettings(R"({"mcp_servers":[{"name":"mine","url":"http://127.0.0.1:9/mcp"},)"
                    R"({"name":"both","url":"http://127.0.0.1:9/mcp"}]})");
  rig.writeManaged(R"({"mcp_servers":[{"name":"both","url":"http://127.0.0.1:9/mcp"},)"
                   R"({"name":"corp","url":"http://127.0.0.1:9/mcp"}]})");
  rig.make();
  EXPECT_EQ(rig.names(*rig.m().effectiveServers), (std::vector<std::string>{"both", "corp"}));
  // The user's list is still read and published while the managed one is in force.
  EXPECT_EQ(rig.names(*rig.m().userMCPServers), (std::vector<std::string>{"mine", "both"}));
  ASSERT_TRUE(rig.m().managedMCPServers->has_value());
  EXPECT_EQ(rig.m().builtInMCPNames(), (MCPModels::Names{"corp"}));
  // Both edits are refused with the same text, which says that the managed settings decide the
  // server list and it cannot be changed.
  EXPECT_EQ(rig.m().addMCPServer(MCPServerConfig{.name = "x", .url = "http://127.0.0.1:9/mcp"}).error().describe(),
            "관리자 설정이 MCP 서버 목록을 정해서 바꿀 수 없습니다");
  EXPECT_EQ(rig.m().removeMCPServer("mine").error().describe(), "관리자 설정이 MCP 서버 목록을 정해서 바꿀 수 없습니다");
  // The refused removal must not have touched the file, so the entry is still there.
  EXPECT_TRUE(readText(rig.settingsFile()).contains("\"mine\""));
}

TEST(MCPApp, WithTheLocalBusRunningDispatchIsConnectedButListedNowhere) {
  MCPRig rig;
  const std::string runDir = (rig.t->home.path() / "run").string();
  rig.busTools = std::make_shared<LocalBusTools>(runDir, [] { return Clock::system().now(); });
  BusEndpoint::Options options;
  options.runDir = runDir;
  options.clientKind = "quv-mac";
  options.tmpDir = rig.t->home.path().string();
  auto endpoint = BusEndpoint::make(std::move(options));
  // The endpoint is started and attached before make(), so the bus tools already have it when the
  // model sets up its servers.
  ASSERT_TRUE(endpoint->start());
  rig.busTools->attach(endpoint);
  // The user's list is empty on purpose: whatever tool shows up can come only from the local bus.
  rig.writeSettings(R"({"mcp_servers":[]})");
  const std::string folder =
      rig.project("proj", R"([{"name":"dispatch","url":"http://127.0.0.1:9/mcp"},)"
                          R"({"name":"keep","url":"http://127.0.0.1:9/mcp"}])")
          .string();
  rig.make();
  // The wait looks for a tool, because the built-in server gets no status row that could be
  // watched.
  ASSERT_TRUE(pumpUntil([&] { return rig.hasTool(rig.m().mcpTools(), "mcp__dispatch__dispatch_sessions"); }, 30s));
  EXPECT_TRUE(rig.m().effectiveServers->empty());
  EXPECT_TRUE(rig.m().mcpStatuses->empty());
  EXPECT_EQ(rig.m().builtInMCPNames(), MCPModels::Names{"dispatch"});

  // A project server named like the built-in one is dropped; the built-in one's tools still reach the folder.
  rig.m().refreshProjectMCP(folder);
  EXPECT_EQ(rig.names(rig.m().projectMCPState->at(folder).servers), std::vector<std::string>{"keep"});
  EXPECT_TRUE(rig.hasTool(rig.m().sessionMCPTools(folder), "mcp__dispatch__dispatch_sessions"));
  if (auto close = rig.m().closeProjectMCP()) close();
  // The bus tools let go of the endpoint before it stops, and the project managers that may use
  // those tools are closed before that.
  rig.busTools->attach(nullptr);
  endpoint->stop();
}

TEST(MCPApp, ABrokenUserFileOrManagedListLeavesNoAppServersAndRefusesEdits) {
  struct Case {
    const char* user;
    const char* managed;  // nothing: no managed file
    std::string problemStart;
  };
  // An empty problemStart means that only the presence of a problem is checked, not its text.
  const std::vector<Case> cases = {
      {"{not json", nullptr, ""},
      {R"({"mcp_servers":[]})", R"({"mcp_servers":[{"name":""}]})", "관리자 설정의 mcp_servers를 쓸 수 없습니다: "},
  };
  // Each case gets its own rig, so the files of one cannot affect the next.
  for (const Case& c : cases) {
    MCPRig rig;
    rig.writeSettings(c.user);
    if (c.managed) rig.writeManaged(c.managed);
    rig.make();
    ASSERT_TRUE(rig.m().listProblem->has_value()) << c.user;
    if (!c.problemStart.empty()) {
      EXPECT_TRUE(rig.m().listProblem->value().starts_with(c.problemStart)) << **rig.m().listProblem;
    }
    EXPECT_TRUE(rig.m().effectiveServers->empty());
    EXPECT_TRUE(rig.m().mcpStatuses->empty());
    // The content is compared before and after, so a refused edit that rewrote the file would
    // show.
    const std::string before = readText(rig.settingsFile());
    auto added = rig.m().addMCPServer(MCPServerConfig{.name = "x", .url = "http://127.0.0.1:9/mcp"});
    ASSERT_FALSE(added);
    // An unusable managed list sets no list, so the refusal is the broken file's.
    EXPECT_EQ(added.error().describe(), "settings.json를 먼저 고치세요");
    EXPECT_EQ(readText(rig.settingsFile()), before);
  }
}

TEST(MCPApp, ABrokenUserFileIsDescribedAsTheSettingsFileSaysAndTheAccountAddsNothing) {
  MCPRig rig;
  rig.writeSettings("{not json");
  *rig.setup.signedIn = true;
  rig.make();
  // The expected text is read through the settings file class itself, so this test holds the two
  // descriptions equal without fixing the wording.
  const auto expected = AppSettingsFile(rig.t->env.paths.dataRoot).mcpServers().error().describe();
  EXPECT_EQ(*rig.m().listProblem, expected);
  // The rig is signed in here, yet the list stays empty: the account's servers do not fill in for
  // a file that cannot be read.
  EXPECT_TRUE(rig.m().effectiveServers->empty());
}

TEST(MCPApp, EditsWriteTheUserListAndReload) {
  MCPRig rig;
  rig.writeSettings(R"({"mcp_servers":[{"name":"a","url":"http://127.0.0.1:9/mcp"},)"
                    R"({"name":"b","url":"http://127.0.0.1:9/mcp"}]})");
  rig.make();
  ASSERT_TRUE(rig.m().removeMCPServer("a"));
  EXPECT_EQ(rig.names(*rig.m().userMCPServers), std::vector<std::string>{"b"});
  // Reading the file again through a separate object shows that the edit reached the disk and not
  // only the published list.
  EXPECT_EQ(rig.names(*AppSettingsFile(rig.t->env.paths.dataRoot).mcpServers()), std::vector<std::string>{"b"});
  ASSERT_TRUE(rig.m().addMCPServer(MCPServerConfig{.name = "c", .url = "http://127.0.0.1:9/mcp"}));
  // An added server goes to the end, after the entries that were there.
  EXPECT_EQ(rig.names(*rig.m().effectiveServers), (std::vector<std::string>{"b", "c"}));
  // A name not in the list rewrites it unchanged and still reloads.
  ASSERT_TRUE(rig.m().removeMCPServer("zzz"));
  EXPECT_EQ(rig.names(*rig.m().effectiveServers), (std::vector<std::string>{"b", "c"}));

  // A name already taken would make the next reload refuse the whole file: refused before writing.
  const std::string before = readText(rig.settingsFile());
  // The URL differs from the existing entry's, so it is the name alone that makes this a
  // duplicate.
  auto again = rig.m().addMCPServer(MCPServerConfig{.name = "b", .url = "http://127.0.0.1:9/other"});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().describe(), "mcp: duplicate server name \"b\"");
  EXPECT_EQ(readText(rig.settingsFile()), before);
  // Reloading from disk shows that the file is still usable after the refusal, with the list as it
  // was.
  rig.m().reloadMCP();
  EXPECT_FALSE(*rig.m().listProblem);
  EXPECT_EQ(rig.names(*rig.m().effectiveServers), (std::vector<std::string>{"b", "c"}));
}

TEST(MCPApp, OpeningTheSettingsFileMakesTheTemplateOnlyWhenItIsMissing) {
  MCPRig rig;
  rig.make();
  // The file is removed after make(), so the next call surely finds none. The removal does not
  // throw if there was nothing to remove.
  std::filesystem::remove(rig.settingsFile());
  rig.m().openSettingsFile();
  EXPECT_EQ(readText(rig.settingsFile()), "{\n  \"mcp_servers\": []\n}\n");
  struct stat info{};
  ASSERT_EQ(::stat(rig.settingsFile().c_str(), &info), 0);
  // The template has 24 bytes: 2 for the opening brace and its newline, 20 for the indented list
  // line and 2 for the closing brace and its newline.
  EXPECT_EQ(info.st_size, 24);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(rig.t->opener->urls.size(), 1u);
  EXPECT_EQ(rig.t->opener->urls[0], "file://" + rig.settingsFile().string());

  // An existing file is opened as it stands, even without an "mcp_servers" key; the template must
  // not replace the user's other settings.
  rig.writeSettings(R"({"theme":"dark"})");
  rig.m().openSettingsFile();
  EXPECT_EQ(readText(rig.settingsFile()), R"({"theme":"dark"})");
  EXPECT_EQ(rig.t->opener->urls.size(), 2u);
}

// What counts is the step from a problem to none. Broken to broken restores nothing, broken to
// readable restores the account once, raises the settings revision by one and reloads the list,
// and readable to readable does none of this.
TEST(MCPApp, RecheckingTheManagedFileRestoresAndReloadsOnlyOnRecovery) {
  MCPRig rig;
  rig.writeManaged("{broken");
  rig.make();
  ASSERT_TRUE(rig.model->state().managedProblem->has_value());
  EXPECT_TRUE(rig.setup.log->only({"account.restoreAccount"}).empty());

  rig.writeManaged("{also broken");
  rig.model->recheckManaged();
  EXPECT_TRUE(rig.model->state().managedProblem->has_value());
  EXPECT_TRUE(rig.setup.log->only({"account.restoreAccount"}).empty());
  // The revision is taken after the second broken file, so the later checks measure only what the
  // recovery adds.
  const int revision = *rig.model->state().settingsRevision;

  rig.writeManaged(R"({"mcp_servers":[{"name":"corp","url":"http://127.0.0.1:9/mcp"}]})");
  rig.model->recheckManaged();
  EXPECT_FALSE(rig.model->state().managedProblem->has_value());
  EXPECT_EQ(rig.setup.log->only({"account.restoreAccount"}).size(), 1u);
  EXPECT_EQ(*rig.model->state().settingsRevision, revision + 1);
  // The managed server is in force without an explicit reload in the test, so the recheck did the
  // reload.
  EXPECT_EQ(rig.names(*rig.m().effectiveServers), std::vector<std::string>{"corp"});

  // Without a problem before, a recheck only publishes.
  rig.model->recheckManaged();
  EXPECT_EQ(rig.setup.log->only({"account.restoreAccount"}).size(), 1u);
  EXPECT_EQ(*rig.model->state().settingsRevision, revision + 1);
}

}  // namespace
}  // namespace quv::app
