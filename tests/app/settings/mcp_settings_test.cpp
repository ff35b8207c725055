// The MCP servers page over the real MCP topic: the page's states (empty, a broken settings file, a managed
// list, built-in and user rows, project folders, dispatch, left-out tools), the rows' state lines and their
// reconciliation by name, and removing a server through the question.
#include "mcp_page_rig.h"

#include "app/model/dispatch/dispatch_model.h"
#include "core/settings/mcp_status_text.h"
#include "core/status/dispatch_status.h"

namespace quv::app {
namespace {

using Kind = MCPServerStatus::Kind;

// Servers made with the default address differ in name alone, so any other difference between rows
// comes from a field the test sets itself.
MCPServerConfig http(std::string name, std::string url = "https://mcp.example.test/mcp") {
  return MCPServerConfig{.name = std::move(name), .url = std::move(url)};
}

// The transport is fixed to HTTP, even for a status that belongs to a command server. The "ev" row
// below still has to read "stdio", which shows that the detail line is built from the
// configuration and not from the status.
MCPServerStatus status(std::string name, MCPServerStatus::State state, std::vector<std::string> tools = {}) {
  return MCPServerStatus{std::move(name), MCPServerConfig::Transport::http, std::move(state), std::move(tools)};
}

TEST(MCPSettings, TheEmptyPageShowsTheEmptyAppSectionItsFooterAndTheActions) {
  PageRig rig;
  rig.writeSettings(R"({"mcp_servers":[]})");
  MCPSettings& page = rig.open();
  EXPECT_TRUE(page.problemSection()->isHidden());
  EXPECT_TRUE(page.managedSection()->isHidden());
  EXPECT_TRUE(page.dispatchSection()->isHidden());
  EXPECT_TRUE(page.warningsSection()->isHidden());
  EXPECT_TRUE(page.projectFolders().empty());
  // `labels()` leaves out hidden and empty labels, so this exact list also proves that no other
  // text is showing in the section.
  EXPECT_EQ(PageRig::labels(page.appSection()),
            (std::vector<std::string>{"MCP 서버가 없습니다",
                                      "도구는 mcp__<서버>__<도구> 이름으로 모델에 갑니다. 실행 전에는 다른 도구처럼 "
                                      "권한 확인을 거칩니다."}));
  EXPECT_TRUE(page.appRows()->rows().empty());
  EXPECT_EQ(page.addButton()->text().toStdString(), "서버 추가…");
  EXPECT_TRUE(page.addButton()->isEnabled());
  EXPECT_EQ(page.reloadButton()->text().toStdString(), "설정 다시 읽기");
  EXPECT_EQ(page.openFileButton()->text().toStdString(), "설정 파일 열기");
  EXPECT_TRUE(page.failureLabel()->isHidden());
}

// The managed list is consulted before the user's: a server equal to an entry in both is managed.
// One that equals an entry in neither is built in, even when a user entry shares its name.
TEST(MCPSettings, ARowsKindComesFromEqualSettingsNeverFromItsName) {
  const MCPServerConfig mine = http("a");
  MCPServerConfig renamedURL = mine;
  renamedURL.url = "https://other.example.test/mcp";
  struct Case {
    std::vector<MCPServerConfig> user;
    std::optional<std::vector<MCPServerConfig>> managed;
    MCPRowKind kind;
  };
  // The last two cases separate a managed list that exists from one that matches: with `mine` in
  // the user list and only `renamedURL` managed the kind is still user, and an empty managed list
  // leaves an unlisted server built in.
  const std::vector<Case> cases = {
      {{mine}, std::nullopt, MCPRowKind::user},
      {{renamedURL}, std::nullopt, MCPRowKind::builtIn},  // same name, another setting
      {{}, std::nullopt, MCPRowKind::builtIn},
      {{mine}, std::vector<MCPServerConfig>{mine}, MCPRowKind::managed},
      {{mine}, std::vector<MCPServerConfig>{renamedURL}, MCPRowKind::user},
      {{}, std::vector<MCPServerConfig>{}, MCPRowKind::builtIn},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(MCPSettings::kindOf(mine, cases[i].user, cases[i].managed), cases[i].kind) << i;
  }
}

// Home is replaced only when the folder is home itself or continues with a slash after it. A
// sibling whose name merely begins with the same letters stays whole, a trailing slash on home
// makes no difference, and a home of `/` shortens nothing.
TEST(MCPSettings, TheHomeFolderIsShortenedOnlyAtAPathBoundary) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"/home/kim", "/home/kim", "~"},
      {"/home/kim/src/quv", "/home/kim", "~/src/quv"},
      {"/home/kim/src/quv", "/home/kim/", "~/src/quv"},
      {"/home/kimchi/src", "/home/kim", "/home/kimchi/src"},
      {"/srv/home/kim", "/home/kim", "/srv/home/kim"},
      {"/home/kim", "/", "/home/kim"},
  };
  for (const auto& [folder, home, shown] : cases) EXPECT_EQ(MCPSettings::shortPath(folder, home), shown) << folder;
}

TEST(MCPSettings, RowsShowDetailStateAndToolsAndOnlyUserRowsCanBeRemoved) {
  PageRig rig;
  rig.writeSettings(R"({"mcp_servers":[]})");
  MCPSettings& page = rig.open();
  MCPServerConfig dispatch = http("board");
  dispatch.auth = "org";
  dispatch.dispatch = true;
  MCPServerConfig tools{.name = "ev", .command = "node", .args = {"/opt/ev/index.js", "stdio"}};
  const MCPServerConfig builtIn = http("rag");
  const MCPServerConfig quiet = http("quiet");
  const MCPServerConfig gone = http("gone");
  const MCPServerConfig unlisted = http("unlisted");
  // The lists are published directly, with no server behind them. "rag" is missing here but
  // present in the effective list below, which makes it the one built-in row.
  rig.m().userMCPServers = std::vector{dispatch, tools, quiet, gone, unlisted};
  rig.m().effectiveServers = std::vector{dispatch, tools, quiet, gone, builtIn, unlisted};
  rig.m().mcpStatuses = std::vector{
      status("board", MCPServerStatus::State::connecting()),
      status("ev", MCPServerStatus::State::connected(), {"mcp__ev__echo", "mcp__ev__add"}),
      status("quiet", MCPServerStatus::State::connected()),
      status("gone", MCPServerStatus::State::failed("connection refused")),
      status("rag", MCPServerStatus::State::failed("HTTP 401 Unauthorized")),
  };
  // The page redraws on a later turn than the change, so rows read without this wait would still
  // show the earlier state.
  pumpTurns(2);
  // Rows follow the effective list, where "rag" comes before "unlisted", and not the order of the
  // user list or of the statuses.
  EXPECT_EQ(PageRig::names(page.appRows()), (std::vector<std::string>{"board", "ev", "quiet", "gone", "rag", "unlisted"}));

  struct Expect {
    std::string name, detail, state;
    bool error, removable, tools;
  };
  // The two failures are worded differently. An ordinary server shows its error after the prefix,
  // while for "rag" a message containing a 401 becomes the request to sign in again. "quiet" is
  // connected without tools, so it has no toggle to open an empty list.
  const std::vector<Expect> expected = {
      {"board", "HTTP · https://mcp.example.test/mcp · quv 로그인 사용 · quv-dispatch", "연결 중…", false, true, false},
      {"ev", "stdio · node /opt/ev/index.js stdio", "연결됨 · 도구 2개", false, true, true},
      {"quiet", "HTTP · https://mcp.example.test/mcp", "연결됨 · 도구 없음", false, true, false},
      {"gone", "HTTP · https://mcp.example.test/mcp", "연결 실패: connection refused", true, true, false},
      {"rag", "HTTP · 로그인 기본 서버 · quv 로그인 사용", "서버가 로그인 정보를 받아 주지 않았습니다. 다시 로그인해 주세요",
       true, false, false},
      {"unlisted", "HTTP · https://mcp.example.test/mcp", "<none>", false, true, false},
  };
  for (const Expect& e : expected) {
    const MCPServerRow* row = rig.appRow(e.name);
    ASSERT_NE(row, nullptr) << e.name;
    EXPECT_EQ(row->detailLabel()->fullText().toStdString(), e.detail);
    EXPECT_EQ(PageRig::state(row), e.state);
    // The tone means something only while the state label is showing, so it is not checked for
    // "unlisted".
    if (e.state != "<none>") {
      EXPECT_EQ(PageRig::inErrorColour(row), e.error) << e.name;
    }
    EXPECT_EQ(!row->removeButton()->isHidden(), e.removable) << e.name;
    EXPECT_EQ(!row->toolsToggle()->isHidden(), e.tools) << e.name;
    // Even "board", which uses the quv sign-in, has no button here: none of these servers has a
    // sign-in client of its own.
    EXPECT_TRUE(row->signInButton()->isHidden()) << e.name;
    EXPECT_EQ(row->nameLabel()->textFormat(), Qt::PlainText);
  }
  const MCPServerRow* ev = rig.appRow("ev");
  EXPECT_EQ(ev->toolLines(), (std::vector<std::string>{"mcp__ev__echo", "mcp__ev__add"}));
  EXPECT_TRUE(ev->toolsBox()->isHidden());
  EXPECT_EQ(ev->toolsToggle()->text().toStdString(), "도구 목록");

  // The rag server's other failures read as a retry.
  rig.m().mcpStatuses = std::vector{status("rag", MCPServerStatus::State::failed("connection refused"))};
  pumpTurns(2);
  EXPECT_EQ(PageRig::state(rig.appRow("rag")), "서버에 연결할 수 없습니다. 잠시 뒤 다시 시도합니다");
  EXPECT_TRUE(PageRig::inErrorColour(rig.appRow("rag")));
}

TEST(MCPSettings, AStatusUpdateKeepsTheRowAndItsOpenToolList) {
  PageRig rig;
  rig.writeSettings(R"({"mcp_servers":[]})");
  MCPSettings& page = rig.open();
  rig.m().userMCPServers = std::vector{http("a"), http("b")};
  rig.m().effectiveServers = std::vector{http("a"), http("b")};
  rig.m().mcpStatuses = std::vector{status("a", MCPServerStatus::State::connected(), {"mcp__a__one"}),
                                    status("b", MCPServerStatus::State::connecting())};
  pumpTurns(2);
  // The pointer is kept across the update below to prove that the row is changed in place. A row
  // built anew would come back with its tool list closed.
  MCPServerRow* a = rig.appRow("a");
  QTest::mouseClick(a->toolsToggle(), Qt::LeftButton);
  EXPECT_FALSE(a->toolsBox()->isHidden());

  // One tool is added while the list is open, so the update has to rebuild the lines inside the
  // box without hiding it.
  rig.m().mcpStatuses = std::vector{status("a", MCPServerStatus::State::connected(), {"mcp__a__one", "mcp__a__two"}),
                                    status("b", MCPServerStatus::State::connected())};
  pumpTurns(2);
  EXPECT_EQ(rig.appRow("a"), a);
  EXPECT_FALSE(a->toolsBox()->isHidden());
  EXPECT_EQ(a->toolLines(), (std::vector<std::string>{"mcp__a__one", "mcp__a__two"}));

  // A row of a server that goes is gone; the others keep their place in the new order.
  rig.m().effectiveServers = std::vector{http("b"), http("a")};
  rig.m().userMCPServers = std::vector{http("b"), http("a")};
  pumpTurns(2);
  EXPECT_EQ(PageRig::names(page.appRows()), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(rig.appRow("a"), a);
  // Only the effective list loses "a"; the user list still has it. The row must go all the same,
  // since the effective list alone decides which rows exist. The old pointer `a` must not be used
  // after this.
  rig.m().effectiveServers = std::vector{http("b")};
  pumpTurns(2);
  EXPECT_EQ(PageRig::names(page.appRows()), std::vector<std::string>{"b"});
}

TEST(MCPSettings, ProjectSectionsComeInByteOrderWithTheirOwnStatusesAndNoButtons) {
  PageRig rig;
  rig.writeSettings(R"({"mcp_servers":[]})");
  MCPSettings& page = rig.open();
  const std::string home = rig.t->env.home;
  MCPServerConfig own = http("a");
  // A sign-in client of its own would give the row a button, so a missing button on the project
  // row below comes from the row being a project's and not from its settings.
  own.authClientID = "own-client";
  rig.m().effectiveServers = std::vector{own};
  rig.m().userMCPServers = std::vector{own};
  rig.m().mcpStatuses = std::vector{status("a", MCPServerStatus::State::connecting())};
  // The three folders cover a server with a status, an empty list and a list that could not be
  // read. The server in the first is the same one the app section has, with a different status, so
  // a lookup mixing the two would show.
  rig.m().projectMCPState = ProjectMCPStates{
      {home + "/b", ProjectMCPState{.servers = {own}, .statuses = {status("a", MCPServerStatus::State::failed("gone"))}}},
      {home + "/B", ProjectMCPState{}},
      {"/srv/Äpfel", ProjectMCPState{.problem = "mcp: server [0] has no name"}},
  };
  pumpTurns(2);
  // The home folder is temporary, so its place relative to `/srv` is not known beforehand and the
  // expected order is computed. `std::string` compares bytes, which puts `/B` (0x42) before `/b`
  // (0x62), and the list starts out unsorted so that the sort matters.
  std::vector<std::string> byBytes{home + "/b", "/srv/Äpfel", home + "/B"};
  std::ranges::sort(byBytes);
  EXPECT_EQ(page.projectFolders(), byBytes);

  auto header = [&](const std::string& folder) {
    return page.projectSection(folder)->findChild<ElidedLabel*>("section.header")->fullText().toStdString();
  };
  // Only the folder inside home is shortened. `fullText()` gives the whole header even where the
  // label has cut it to fit.
  EXPECT_EQ(header(home + "/b"), "프로젝트 폴더: ~/b");
  EXPECT_EQ(header("/srv/Äpfel"), "프로젝트 폴더: /srv/Äpfel");
  const auto problem = PageRig::labels(page.projectSection("/srv/Äpfel"));
  EXPECT_NE(std::ranges::find(problem, "mcp: server [0] has no name"), problem.end());
  // A folder with a problem must not also claim to have no servers: its list is unknown, not
  // empty.
  EXPECT_EQ(std::ranges::find(problem, "MCP 서버가 없습니다"), problem.end());
  const auto empty = PageRig::labels(page.projectSection(home + "/B"));
  EXPECT_NE(std::ranges::find(empty, "MCP 서버가 없습니다"), empty.end());

  const MCPServerRow* project = page.projectRows(home + "/b")->row("a");
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(PageRig::state(project), "연결 실패: gone");
  // The same settings are in the user's list, yet a project row offers neither removal nor
  // sign-in.
  EXPECT_TRUE(project->removeButton()->isHidden());
  EXPECT_TRUE(project->signInButton()->isHidden());
  // The app-level server of the same name keeps its own status, and its sign-in button.
  EXPECT_EQ(PageRig::state(rig.appRow("a")), "연결 중…");
  EXPECT_FALSE(rig.appRow("a")->signInButton()->isHidden());
  EXPECT_FALSE(rig.appRow("a")->signInButton()->isEnabled());  // signed out

  // A folder that goes takes its section with it.
  rig.m().projectMCPState = ProjectMCPStates{{home + "/b", ProjectMCPState{}}};
  pumpTurns(2);
  EXPECT_EQ(page.projectFolders(), std::vector<std::string>{home + "/b"});
}

TEST(MCPSettings, RemovingAsksFirstAndOnlyTheDestructiveButtonRemoves) {
  PageRig rig;
  // The rows come from the settings file, so the test need not wait for these servers to connect.
  rig.writeSettings(R"({"mcp_servers":[{"name":"a","url":"http://127.0.0.1:9/mcp"},)"
                    R"({"name":"b","url":"http://127.0.0.1:9/mcp"}]})");
  MCPSettings& page = rig.open();
  ASSERT_EQ(PageRig::names(page.appRows()), (std::vector<std::string>{"a", "b"}));

  // Escape, then the cancel button: nothing changes.
  for (const char* way : {"escape", "cancel"}) {
    QTest::mouseClick(rig.appRow("a")->removeButton(), Qt::LeftButton);
    // Opening the question records which server it is about; nothing is removed until the answer
    // comes.
    EXPECT_EQ(page.removing(), "a") << way;
    QMessageBox* question = page.removeQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text().toStdString(), "a 서버를 지울까요?");
    EXPECT_EQ(question->findChild<QPushButton*>("remove")->text().toStdString(), "지우기");
    if (std::string_view(way) == "escape") {
      QTest::keyClick(question, Qt::Key_Escape);
    } else {
      question->findChild<QPushButton*>("cancel")->click();
    }
    pumpTurns(2);
    // Both ways out must clear the pending name as well as keep the rows, or the next round could
    // not start from the same state.
    EXPECT_FALSE(page.removing().has_value()) << way;
    EXPECT_EQ(PageRig::names(page.appRows()), (std::vector<std::string>{"a", "b"}));
  }

  QTest::mouseClick(rig.appRow("a")->removeButton(), Qt::LeftButton);
  // The button is found by its object name, so the lookup does not depend on the translated text.
  page.removeQuestion()->findChild<QPushButton*>("remove")->click();
  pumpTurns(3);
  EXPECT_FALSE(page.removing().has_value());
  EXPECT_FALSE(page.failure().has_value());
  // The file is checked as well as the page: "b" must be written back with its settings unchanged.
  EXPECT_EQ(rig.savedServers(), R"([{"name":"b","url":"http://127.0.0.1:9/mcp"}])");
  EXPECT_EQ(PageRig::names(page.appRows()), std::vector<std::string>{"b"});
}

TEST(MCPSettings, ABrokenSettingsFileShowsItsProblemAndARemovalConfirmedAfterItFails) {
  PageRig rig;
  rig.writeSettings(R"({"mcp_servers":[{"name":"a","url":"http://127.0.0.1:9/mcp"}]})");
  MCPSettings& page = rig.open();
  // The question is left open while the file breaks underneath it, so the confirmation below
  // arrives for a row that has already gone.
  QTest::mouseClick(rig.appRow("a")->removeButton(), Qt::LeftButton);
  ASSERT_NE(page.removeQuestion(), nullptr);

  // The JSON is cut off inside the array, so it cannot be parsed. The page learns of it only
  // through the reload that follows.
  rig.writeSettings("{\"mcp_servers\": [");
  QTest::mouseClick(page.reloadButton(), Qt::LeftButton);
  pumpTurns(2);
  ASSERT_TRUE(rig.m().listProblem->has_value());
  // The page redraws on the turn after the change.
  ASSERT_TRUE(pumpUntil([&] { return PageRig::labels(page.problemSection()).size() == 2; }));
  EXPECT_FALSE(page.problemSection()->isHidden());
  // The first label is the model's own problem text, read from the topic instead of being copied
  // here; the second is the page's fixed advice.
  EXPECT_EQ(PageRig::labels(page.problemSection()),
            (std::vector<std::string>{**rig.m().listProblem,
                                      "설정 파일을 고친 뒤 \"설정 다시 읽기\"를 누르세요. 고칠 때까지 MCP 서버를 쓰지 "
                                      "않습니다."}));
  EXPECT_TRUE(page.appRows()->rows().empty());
  EXPECT_FALSE(page.appEmpty()->isHidden());

  // Kept to prove that the failed removal leaves the file byte for byte as it was. Saving a new
  // list over it would destroy what the user still has to repair.
  const std::string before = readText(rig.settingsFile());
  page.removeQuestion()->findChild<QPushButton*>("remove")->click();
  pumpTurns(2);
  EXPECT_EQ(page.failure(), "저장하지 못했습니다: settings.json를 먼저 고치세요");
  EXPECT_FALSE(page.failureLabel()->isHidden());
  EXPECT_EQ(page.failureLabel()->text().toStdString(), "저장하지 못했습니다: settings.json를 먼저 고치세요");
  EXPECT_EQ(readText(rig.settingsFile()), before);
  // A reload keeps the failure text.
  QTest::mouseClick(page.reloadButton(), Qt::LeftButton);
  pumpTurns(2);
  EXPECT_EQ(page.failure(), "저장하지 못했습니다: settings.json를 먼저 고치세요");
}

// An empty managed list is not the same as none: it takes effect and replaces the user's list, so
// "a" from the settings file gets no row.
TEST(MCPSettings, AnEmptyManagedListShowsItsNoteAndTurnsAddingOff) {
  PageRig rig;
  rig.writeSettings(R"({"mcp_servers":[{"name":"a","url":"http://127.0.0.1:9/mcp"}]})");
  rig.writeManaged(R"({"mcp_servers":[]})");
  MCPSettings& page = rig.open();
  EXPECT_FALSE(page.managedSection()->isHidden());
  const auto note = PageRig::labels(page.managedSection());
  ASSERT_EQ(note.size(), 1u);
  EXPECT_EQ(note[0], mcp_status_text::managedNote);
  EXPECT_FALSE(page.addButton()->isEnabled());
  EXPECT_TRUE(page.appRows()->rows().empty());
  EXPECT_FALSE(page.appEmpty()->isHidden());
  // Calling `openAdd()` directly goes past the disabled button, so the method itself has to refuse
  // while a managed list is in force.
  page.openAdd();
  EXPECT_FALSE(page.adding());
}

TEST(MCPSettings, TheDispatchSectionShowsOnAProblemAloneAndFollowsTheSession) {
  PageRig rig;
  // Set before `open()`, which builds the model and with it the dispatch topic.
  rig.withDispatch = true;
  rig.writeSettings(R"({"mcp_servers":[]})");
  MCPSettings& page = rig.open();
  ASSERT_NE(rig.dispatch, nullptr);
  EXPECT_TRUE(page.dispatchSection()->isHidden());

  const std::string explained =
      "열어 둔 세션(실행 중이면 그 세션) 하나를 20초마다 알립니다. 기본 이름은 설정 파일의 dispatch_agent, 작업 "
      "공간은 dispatch_workspace이고 없으면 폴더 이름입니다.";
  // A problem is enough to show the section with no session and no dispatch server. As nobody is
  // signed in yet, the line after the problem is the sign-in hint.
  rig.dispatch->dispatchProblem = std::string("dispatch: no key");
  pumpTurns(2);
  EXPECT_FALSE(page.dispatchSection()->isHidden());
  EXPECT_EQ(PageRig::labels(page.dispatchSection()),
            (std::vector<std::string>{"quv-dispatch", "dispatch: no key", "quv에 로그인하면 열어 둔 세션을 알립니다",
                                      explained}));

  *rig.setup.signedIn = true;
  // With a session the hint gives way to two lines, the reported session and its link status. The
  // problem stays above them, because a session does not clear it.
  rig.dispatch->dispatchSession = DispatchSession{.id = "s1", .agent = "builder", .workspace = "quv"};
  rig.dispatch->dispatchLink = DispatchLink::online;
  pumpTurns(2);
  // The status line is built with the same class the app uses, so this test checks where the text
  // is shown and not its wording.
  const DispatchStatus expected(**rig.dispatch->dispatchSession, DispatchLink::online, 0);
  EXPECT_EQ(PageRig::labels(page.dispatchSection()),
            (std::vector<std::string>{"quv-dispatch", "dispatch: no key", "보고 중인 세션: 이름 builder · 작업 공간 quv",
                                      expected.text, explained}));

  // The user stays signed in and the link stays online; neither keeps the section open once the
  // session and the problem are gone.
  rig.dispatch->dispatchSession = std::nullopt;
  rig.dispatch->dispatchProblem = std::nullopt;
  pumpTurns(2);
  EXPECT_TRUE(page.dispatchSection()->isHidden());
  // A dispatch server alone shows it too, with the hint for a signed-in user.
  MCPServerConfig board = http("board");
  board.auth = "org";
  board.dispatch = true;
  // Only the effective list is set. The server's `dispatch` flag brings the section back, and with
  // a signed-in user but no session the hint asks for a session to be opened.
  rig.m().effectiveServers = std::vector{board};
  pumpTurns(2);
  EXPECT_EQ(PageRig::labels(page.dispatchSection()),
            (std::vector<std::string>{"quv-dispatch", "세션을 열면 그 세션을 알립니다", explained}));
}

TEST(MCPSettings, LeftOutToolsAreListedInOrderAsPlainText) {
  PageRig rig;
  rig.writeSettings(R"({"mcp_servers":[]})");
  MCPSettings& page = rig.open();
  // The first warning contains markup. `QLabel::text()` returns the source string whether or not
  // it is drawn as rich text, so the text comparison cannot tell the two apart; the `textFormat`
  // check below does.
  rig.m().mcpWarnings = std::vector<std::string>{"mcp: <b>x</b> left out", "mcp: y left out"};
  pumpTurns(2);
  EXPECT_FALSE(page.warningsSection()->isHidden());
  EXPECT_EQ(PageRig::labels(page.warningsSection()),
            (std::vector<std::string>{"빠진 도구", "mcp: <b>x</b> left out", "mcp: y left out"}));
  for (const QLabel* line : page.warningsSection()->findChildren<QLabel*>("warning")) {
    EXPECT_EQ(line->textFormat(), Qt::PlainText);
    EXPECT_TRUE(line->textInteractionFlags() & Qt::TextSelectableByMouse);
  }
}

TEST(MCPSettings, TheActionsReloadOpenTheFileAndPresentAFreshSheetEachTime) {
  PageRig rig;
  rig.writeSettings(R"({"mcp_servers":[]})");
  MCPSettings& page = rig.open();
  // The file changes on disk after the page has opened, so "late" can appear only through the
  // reload button.
  rig.writeSettings(R"({"mcp_servers":[{"name":"late","url":"http://127.0.0.1:9/mcp"}]})");
  QTest::mouseClick(page.reloadButton(), Qt::LeftButton);
  pumpTurns(2);
  EXPECT_EQ(PageRig::names(page.appRows()), std::vector<std::string>{"late"});

  QTest::mouseClick(page.openFileButton(), Qt::LeftButton);
  // The rig's opener records the address instead of starting a program, which lets the test
  // compare it with the file's URL.
  ASSERT_EQ(rig.t->opener->urls.size(), 1u);
  EXPECT_EQ(rig.t->opener->urls[0], QUrl::fromLocalFile(QString::fromStdString(rig.settingsFile().string())).toString().toStdString());

  QTest::mouseClick(page.addButton(), Qt::LeftButton);
  ASSERT_TRUE(page.adding());
  AddMCPServer* first = page.addSheet();
  EXPECT_EQ(first->windowModality(), Qt::WindowModal);
  // Text is typed and the sheet then dismissed, so the empty name field after reopening proves
  // that nothing carries over. `first` is not used again once it has been rejected.
  first->nameField()->setText("typed");
  first->reject();
  pumpTurns(2);
  EXPECT_FALSE(page.adding());
  QTest::mouseClick(page.addButton(), Qt::LeftButton);
  ASSERT_TRUE(page.adding());
  EXPECT_TRUE(page.addSheet()->nameField()->text().isEmpty());
  EXPECT_TRUE(page.addSheet()->isHTTP());
}

}  // namespace
}  // namespace quv::app
