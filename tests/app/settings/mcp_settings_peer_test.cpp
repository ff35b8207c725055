// The MCP servers page against real peers: server-everything from npm added through the form as a command
// server from a folder whose name has a space, its tools as the official SDK client lists them, and its
// removal; a command's arguments reaching it unread by the shell; and failing servers on loopback — a
// refused port, the personal "rag" server of the development overrides answering 401 or refusing, and a
// server with its own sign-in client, signed in and out through the fake sign-in server.
#include "app/model/account_rig.h"
#include "mcp_page_rig.h"
#include "support/fake_dispatch_server.h"
#include "support/loopback_port.h"
#include "support/node_peers.h"

namespace quv::app {
namespace {

// The tool names server-everything lists to the official SDK client over its standard streams, in order.
std::vector<std::string> everythingTools() {
  // The script sticks to single quotes because the whole of it is placed between double quotes on
  // the node command line; a double quote inside it would end the `-e` argument early.
  const std::string code =
      "import {Client} from '@modelcontextprotocol/sdk/client/index.js';"
      "import {StdioClientTransport} from '@modelcontextprotocol/sdk/client/stdio.js';"
      "const c = new Client({name: 'peer', version: '1'});"
      "await c.connect(new StdioClientTransport({command: process.execPath, args: ['" +
      test::everythingServer.string() +
      "']}));"
      "const {tools} = await c.listTools();"
      "console.log(JSON.stringify(tools.map((t) => t.name)));"
      "await c.close();";
  const std::string output = test::runNode("--input-type=module -e \"" + code + "\"");
  std::vector<std::string> names;
  // Parsing starts at the first `[`, so whatever node prints ahead of the JSON array is ignored.
  const auto parsed = JSONValue::parse(output.substr(output.find('[')));
  // Output that is not a JSON array gives an empty list, which the calling test rejects before it
  // compares anything with it.
  if (!parsed || !parsed->asArray()) return names;
  for (const JSONValue& name : *parsed->asArray()) names.push_back(*name.asString());
  return names;
}

// Fills in and submits the add form the way a user does, then lets two turns pass so that the page
// shows the new row. The ASSERT macros need a void function and return from this helper alone, not
// from the test that called it.
void addThroughForm(MCPSettings& page, const std::string& name, bool isHTTP, const std::string& address,
                    const std::string& arguments = {}) {
  page.openAdd();
  AddMCPServer* sheet = page.addSheet();
  ASSERT_NE(sheet, nullptr);
  sheet->nameField()->setText(QString::fromStdString(name));
  sheet->setHTTP(isHTTP);
  sheet->addressField()->setText(QString::fromStdString(address));
  sheet->argumentsField()->setText(QString::fromStdString(arguments));
  QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
  // A sheet that refuses its input stays open and keeps `adding()` true. The message is read only
  // when the assertion fails, so the sheet is not touched after a successful add.
  ASSERT_FALSE(page.adding()) << sheet->message().value_or("");
  pumpTurns(2);
}

TEST(MCPSettingsPeer, ServerEverythingAddedThroughTheFormConnectsShowsItsToolsAndIsRemoved) {
  PageRig rig;
  if (rig.peersMissing()) GTEST_SKIP() << "server-everything is not installed (scripts/test-peers)";
  const auto folder = rig.t->home.path() / "mcp servers";
  std::filesystem::create_directories(folder);
  // The link gives the installed package a path with a space without copying it. Going up two
  // parents from `<package>/dist/index.js` reaches the package folder, so the script path below
  // must add `dist/index.js` again.
  std::filesystem::create_directory_symlink(test::everythingServer.parent_path().parent_path(),
                                            folder / "server-everything");
  const std::string script = (folder / "server-everything" / "dist" / "index.js").string();
  rig.writeSettings(R"({"mcp_servers":[]})");
  MCPSettings& page = rig.open();

  // The quotes typed around the path keep it one argument in spite of the space in "mcp servers".
  // The saved `args` must then hold a single element without those quotes.
  addThroughForm(page, "ev", false, "node", "\"" + script + "\"");
  EXPECT_EQ(rig.savedServers(), R"([{"args":[")" + script + R"("],"command":"node","name":"ev"}])");
  MCPServerRow* row = rig.appRow("ev");
  ASSERT_NE(row, nullptr);
  // This has to be read before the wait for `settled()`: once the server has answered, the
  // connecting text is replaced by the tool count.
  EXPECT_EQ(PageRig::state(row), "연결 중…");
  EXPECT_EQ(row->detailLabel()->fullText().toStdString(), "stdio · node " + script);
  ASSERT_TRUE(pumpUntil([&] { return rig.settled(); }, 60s));
  pumpTurns(2);

  const std::vector<std::string> listed = everythingTools();
  ASSERT_FALSE(listed.empty());
  // The row found before connecting must still be the same widget, as the checks below go on using
  // the old pointer.
  EXPECT_EQ(rig.appRow("ev"), row);
  EXPECT_EQ(PageRig::state(row), "연결됨 · 도구 " + std::to_string(listed.size()) + "개");
  EXPECT_FALSE(PageRig::inErrorColour(row));
  QTest::mouseClick(row->toolsToggle(), Qt::LeftButton);
  ASSERT_FALSE(row->toolsBox()->isHidden());
  std::vector<std::string> shown;
  for (const QLabel* line : row->toolsBox()->findChildren<QLabel*>("tool")) shown.push_back(line->text().toStdString());
  std::vector<std::string> expected;
  // The page shows each tool under the name the model gets, so a tool listed as `echo` would read
  // `mcp__ev__echo`. Comparing whole vectors checks the server's order too.
  for (const std::string& tool : listed) expected.push_back("mcp__ev__" + tool);
  EXPECT_EQ(shown, expected);

  QTest::mouseClick(row->removeButton(), Qt::LeftButton);
  ASSERT_NE(page.removeQuestion(), nullptr);
  page.removeQuestion()->findChild<QPushButton*>("remove")->click();
  pumpTurns(3);
  EXPECT_TRUE(AppSettingsFile(rig.t->env.paths.dataRoot).mcpServers()->empty());
  EXPECT_TRUE(page.appRows()->rows().empty());
  EXPECT_FALSE(page.appEmpty()->isHidden());
}

// The arguments hold a command substitution and a semicolon, which a shell would act on if it read
// them. The form's own quote handling must group them and drop the quotes, and nothing after it
// may interpret them again.
TEST(MCPSettingsPeer, ACommandsArgumentsReachItAsTypedAndTheShellRunsNoneOfThem) {
  PageRig rig;
  if (!rig.node) GTEST_SKIP() << "node is not installed";
  rig.writeSettings(R"({"mcp_servers":[]})");
  MCPSettings& page = rig.open();
  // The server writes the arguments it got into the home folder, where command servers run, and ends.
  addThroughForm(page, "echo", false, "node",
                 R"x(-e "require('fs').writeFileSync('argv.json', JSON.stringify(process.argv.slice(1)))" '$(touch x)' "a;b")x");
  ASSERT_TRUE(pumpUntil([&] { return rig.settled(); }, 60s));
  pumpTurns(2);
  const std::filesystem::path home(rig.t->env.home);
  // Under `-e`, node puts no script path into `process.argv`, so `slice(1)` drops just the
  // executable and leaves the two typed arguments. The file is written synchronously before the
  // process ends, so it exists by the time the connection has failed.
  EXPECT_EQ(readText(home / "argv.json"), R"x(["$(touch x)","a;b"])x");
  // A shell running `$(touch x)` would have left `x` here, in the command's working folder.
  EXPECT_FALSE(std::filesystem::exists(home / "x"));
  const MCPServerRow* row = rig.appRow("echo");
  // The script ends without speaking MCP, so a failed connection is the expected result even
  // though the command itself ran.
  EXPECT_TRUE(PageRig::state(row).starts_with("연결 실패: ")) << PageRig::state(row);
  EXPECT_TRUE(PageRig::inErrorColour(row));
}

TEST(MCPSettingsPeer, ARefusedPortFailsInTheErrorColour) {
  PageRig rig;
  rig.writeSettings(R"({"mcp_servers":[]})");
  MCPSettings& page = rig.open();
  addThroughForm(page, "down", true, "http://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()) + "/mcp");
  ASSERT_TRUE(pumpUntil([&] { return rig.settled(); }, 60s));
  pumpTurns(2);
  const MCPServerRow* row = rig.appRow("down");
  EXPECT_TRUE(PageRig::state(row).starts_with("연결 실패: ")) << PageRig::state(row);
  // The prefix alone is not enough: a longer text means that a reason follows it.
  EXPECT_GT(PageRig::state(row).size(), std::string("연결 실패: ").size());
  EXPECT_TRUE(PageRig::inErrorColour(row));
}

// The page over the real account and MCP topics, signed in to the personal server of the fake sign-in
// server when asked.
struct SignedInPage : AccountRig {
  // Owned by the model's topics and only borrowed here; it stays null until `make()` has run the
  // `moreTopics` hook.
  MCPModels* mcp = nullptr;
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  std::unique_ptr<MCPSettings> page;

  // The page goes first because it refers to the model and its topics. The servers are closed
  // while the model, and so `mcp`, is still alive; the base class is destroyed only after this
  // body.
  ~SignedInPage() {
    page.reset();
    if (model && mcp) {
      if (auto close = mcp->closeProjectMCP()) close();
      if (auto close = mcp->closeAllMCP(0s)) close();
    }
  }
  // The order matters: the stored sign-in and the `moreTopics` hook must be in place before
  // `make()` builds the model, and the page is made only once the session has arrived, so its
  // first drawing already sees a signed-in user.
  void open(bool signedIn) {
    if (signedIn) {
      storeSignIn("personal");
      saveServer("personal");
    }
    moreTopics = [this](AppModel& m, ModelTopics& topics) {
      // A constant jitter takes the randomness out of the retry delays.
      auto made = std::make_unique<MCPModels>(m, MCPOptions{.jitter = [] { return 0.5; }});
      mcp = made.get();
      topics.mcp = std::move(made);
    };
    make();
    if (signedIn) {
      ASSERT_TRUE(pumpUntil([&] { return topic->session->has_value(); }));
    }
    page = std::make_unique<MCPSettings>(*model, *view);
    page->resize(720, 1000);
    page->show();
    pumpTurns(2);
  }
  bool settled() const {
    for (const auto& row : *mcp->mcpStatuses) {
      if (row.state.kind == MCPServerStatus::Kind::connecting) return false;
    }
    // An empty list counts as not settled, otherwise a wait begun before the first status is
    // published would end at once.
    return !mcp->mcpStatuses->empty();
  }
};

TEST(MCPSettingsPeer, ThePersonalRagServerReadsAsSignInAgainOn401AndAsARetryWhenRefused) {
  test::HTTPServer rejecting(test::ServerOptions{.tls = ca().serverIdentity()});
  rejecting.setHandler([](const test::RecordedRequest&) { return test::Response::text(401, "unauthorized"); });
  const std::vector<std::pair<std::string, std::string>> cases = {
      {rejecting.url("/mcp"), "서버가 로그인 정보를 받아 주지 않았습니다. 다시 로그인해 주세요"},
      {"https://127.0.0.1:" + std::to_string(test::unusedLoopbackPort()) + "/mcp",
       "서버에 연결할 수 없습니다. 잠시 뒤 다시 시도합니다"},
  };
  for (const auto& [url, text] : cases) {
    SignedInPage rig;
    // Set before `open()` builds the model. Each case has a rig of its own, so no status or
    // session carries over from the other address.
    rig.t->env.environment["QUV_PERSONAL_RAG_MCP_URL"] = url;
    rig.writeSettings(R"({"mcp_servers":[]})");
    rig.open(true);
    ASSERT_TRUE(pumpUntil([&] { return rig.settled(); }, 60s)) << url;
    pumpTurns(2);
    const MCPServerRow* row = rig.page->appRows()->row("rag");
    ASSERT_NE(row, nullptr) << url;
    EXPECT_EQ(PageRig::state(row), text);
    EXPECT_TRUE(PageRig::inErrorColour(row));
    // The user's list is empty, so this row is a built-in one and cannot be removed. Its detail
    // line names it as the sign-in's default server instead of showing the overridden address.
    EXPECT_TRUE(row->removeButton()->isHidden());
    EXPECT_EQ(row->detailLabel()->fullText().toStdString(), "HTTP · 로그인 기본 서버 · quv 로그인 사용");
  }
}

TEST(MCPSettingsPeer, AServersOwnSignInIsOfferedOnlyWhileSignedInAndStartsItsSignIn) {
  test::FakeDispatchServer server{std::make_shared<test::FakeDispatchService>(), "client-token"};
  // The `auth_client_id` next to `"auth":"org"` is what gives the row its own sign-in button.
  const std::string setting = R"({"name":"tools","url":")" + server.url() + R"(","auth":"org","auth_client_id":"mcp-client"})";
  SignedInPage rig;
  rig.writeSettings(R"({"mcp_servers":[)" + setting + "]}");
  rig.open(true);

  MCPServerRow* row = rig.page->appRows()->row("tools");
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(row->signInButton()->isHidden());
  EXPECT_EQ(row->signInButton()->text().toStdString(), "이 서버에 로그인");
  EXPECT_TRUE(row->signInButton()->isEnabled());
  QTest::mouseClick(row->signInButton(), Qt::LeftButton);
  EXPECT_EQ(*rig.topic->signIn, SignInState::starting("tools (MCP 서버)"));
  // The started sign-in is cancelled first, so that the sign-out below is tested without one in
  // progress.
  rig.topic->cancelSignIn();
  pumpTurns(3);

  rig.topic->signOut();
  pumpTurns(3);
  // The row is looked up again, so the test does not depend on the widget surviving the sign-out.
  // The button stays visible when signed out and is merely disabled.
  row = rig.page->appRows()->row("tools");
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(row->signInButton()->isHidden());
  EXPECT_FALSE(row->signInButton()->isEnabled());
}

}  // namespace
}  // namespace quv::app
