// The add-server sheet over the real MCP topic: what it refuses and what it writes to the user's settings file
// (a table of entries), the add button's state, the shared address field across the two kinds, the keys,
// and the app model's refusals shown in the sheet with every entry kept.
#include "mcp_page_rig.h"

namespace quv::app {
namespace {

// Opens the sheet through its page, so an add goes the whole way to the settings file. The pointer
// is set only in openSheet; a test that reopens the sheet through the page must fetch addSheet()
// again.
struct SheetOnPage : PageRig {
  AddMCPServer* sheet = nullptr;

  // The settings are written before the page opens, so the page and its sheet start from them. By
  // default the user's list is present but empty.
  AddMCPServer& openSheet(const std::string& settings = R"({"mcp_servers":[]})") {
    writeSettings(settings);
    MCPSettings& page = open();
    page.openAdd();
    sheet = page.addSheet();
    EXPECT_NE(sheet, nullptr);
    pumpTurns(2);
    return *sheet;
  }
  // Sets both toggles and the arguments whatever the kind, so a case can put values into controls
  // that its kind hides and then check that they stay out of the file. Qt lets setChecked change a
  // disabled toggle, which is how dispatch can be on without the sign-in. openSheet must have run
  // first.
  void fill(const std::string& name, bool isHTTP, const std::string& address, const std::string& arguments = {},
            bool signIn = false, bool dispatch = false) const {
    sheet->nameField()->setText(QString::fromStdString(name));
    sheet->setHTTP(isHTTP);
    sheet->addressField()->setText(QString::fromStdString(address));
    sheet->argumentsField()->setText(QString::fromStdString(arguments));
    sheet->signInToggle()->setChecked(signIn);
    sheet->dispatchToggle()->setChecked(dispatch);
  }
  std::optional<std::string> message() const { return sheet->message(); }
};

TEST(AddMCPServer, TheFormRefusesOrWritesExactlyWhatTheSettingsReaderReads) {
  const std::string user = R"({"mcp_servers":[{"name":"mine","url":"http://127.0.0.1:9/mcp"}]})";
  // The same entry as in user, spelled the way savedServers() gives it back, so "[" + mine + "]"
  // stands for an unchanged list.
  const std::string mine = R"({"name":"mine","url":"http://127.0.0.1:9/mcp"})";
  struct Case {
    std::string name;
    bool isHTTP;
    std::string address, arguments;
    bool signIn, dispatch;
    std::string expected;  // the message, or the list written after "mine"
    // Selects how expected is read: true looks for it as a part of the message, false compares it
    // as the whole JSON entry.
    bool refused;
  };
  // A single inner space passes, as in "a b", but two spaces, two underscores or an underscore at
  // the end are refused with this text.
  const std::string ambiguous = "its tool names would be ambiguous";
  // Accepted rows show what is normalised and what is dropped. Name and address lose outer blanks,
  // so "  padded" with a tab is saved as "padded", while an upper-case scheme is kept as typed.
  // Dispatch without the sign-in, arguments of an HTTP server and both toggles of a command leave
  // no key behind. Quoted arguments are split like a shell line, so an empty pair of quotes gives
  // an empty third argument, and an empty field gives no "args" key. The sign-in over plain http
  // passes for the loopback address but not for a remote host.
  const std::vector<Case> cases = {
      {"a b", true, "https://a.example.test/mcp", "", false, false,
       R"({"name":"a b","url":"https://a.example.test/mcp"})", false},
      {"  padded\t", true, " \thttps://a.example.test/mcp  ", "", false, false,
       R"({"name":"padded","url":"https://a.example.test/mcp"})", false},
      {"a  b", true, "https://a.example.test/mcp", "", false, false, ambiguous, true},
      {"a__b", true, "https://a.example.test/mcp", "", false, false, ambiguous, true},
      {"a_", true, "https://a.example.test/mcp", "", false, false, ambiguous, true},
      {"mine", true, "https://a.example.test/mcp", "", false, false, "mcp: duplicate server name", true},
      {"x", true, "host:8080", "", false, false, "주소는 http:// 또는 https://로 시작해야 합니다", true},
      {"x", true, "ftp://a.example.test/mcp", "", false, false, "주소는 http:// 또는 https://로 시작해야 합니다", true},
      {"x", true, "HTTPS://x/mcp", "", false, false, R"({"name":"x","url":"HTTPS://x/mcp"})", false},
      {"x", true, "http://remote.example.test/mcp", "", true, false, "so the sign-in is not sent in the clear", true},
      {"x", true, "http://127.0.0.1:8080/mcp", "", true, true,
       R"({"auth":"org","dispatch":true,"name":"x","url":"http://127.0.0.1:8080/mcp"})", false},
      {"x", true, "https://a.example.test/mcp", "", false, true, R"({"name":"x","url":"https://a.example.test/mcp"})",
       false},
      {"x", true, "https://a.example.test/mcp", "ignored", true, false,
       R"({"auth":"org","name":"x","url":"https://a.example.test/mcp"})", false},
      {"cmd", false, "npx", R"(-y "@scope/pkg name" '')", false, false,
       R"({"args":["-y","@scope/pkg name",""],"command":"npx","name":"cmd"})", false},
      {"bare", false, " /usr/bin/tool ", "", true, true, R"({"command":"/usr/bin/tool","name":"bare"})", false},
  };
  for (const Case& c : cases) {
    // Several accepted cases share the name "x", so a rig kept between cases would turn the later
    // ones into duplicates.
    SheetOnPage rig;
    rig.openSheet(user);
    rig.fill(c.name, c.isHTTP, c.address, c.arguments, c.signIn, c.dispatch);
    // The button is on even for input that will be refused: it looks for blanks, and the other
    // rules run on the click. A disabled button would swallow the click, hence the assertion.
    ASSERT_TRUE(rig.sheet->addButton()->isEnabled()) << c.name;
    QTest::mouseClick(rig.sheet->addButton(), Qt::LeftButton);
    pumpTurns(2);
    if (c.refused) {
      // Fatal, because the next line dereferences the message.
      ASSERT_TRUE(rig.message().has_value()) << c.name << " " << c.address;
      EXPECT_NE(rig.message()->find(c.expected), std::string::npos) << *rig.message();
      EXPECT_TRUE(rig.page->adding());
      EXPECT_EQ(rig.savedServers(), "[" + mine + "]");
      EXPECT_FALSE(rig.sheet->messageLabel()->isHidden());
      // Plain text keeps markup in a message from being rendered.
      EXPECT_EQ(rig.sheet->messageLabel()->textFormat(), Qt::PlainText);
      // Every entry stays.
      EXPECT_EQ(rig.sheet->nameField()->text().toStdString(), c.name);
      EXPECT_EQ(rig.sheet->addressField()->text().toStdString(), c.address);
    } else {
      // GoogleTest evaluates the streamed part only on failure, and then the message exists to be
      // dereferenced.
      EXPECT_FALSE(rig.message().has_value()) << *rig.message();
      EXPECT_FALSE(rig.page->adding()) << c.name;
      EXPECT_EQ(rig.savedServers(), "[" + mine + "," + c.expected + "]") << c.name;
    }
  }
}

// Duplicates are judged against the user's own list. It is empty here while effectiveServers holds
// "rag", so the name is free, and the built-in entry is not copied into the file.
TEST(AddMCPServer, ANameOfABuiltInServerIsNotADuplicate) {
  SheetOnPage rig;
  rig.openSheet();
  // A built-in server is in the app's list but not the user's.
  rig.m().effectiveServers = std::vector{MCPServerConfig{.name = "rag", .url = "https://rag.example.test/mcp"}};
  rig.fill("rag", true, "https://mine.example.test/mcp");
  rig.sheet->add();
  EXPECT_FALSE(rig.message().has_value()) << *rig.message();
  EXPECT_EQ(rig.savedServers(), R"([{"name":"rag","url":"https://mine.example.test/mcp"}])");
}

TEST(AddMCPServer, BlankNameOrAddressKeepsAddOff) {
  SheetOnPage rig;
  AddMCPServer& sheet = rig.openSheet();
  EXPECT_EQ(sheet.width(), 480);
  EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
  EXPECT_FALSE(sheet.addButton()->isEnabled());
  // Blanks are trimmed before the test for empty, so a name of spaces and a tab keeps the button
  // off. The last pair turns it on although "x" has no scheme: that is checked when adding. All
  // pairs run in one sheet, so the button must follow the text as it changes.
  for (const auto& [name, address, enabled] : std::vector<std::tuple<std::string, std::string, bool>>{
           {" \t ", "https://a/mcp", false}, {"a", "  ", false}, {"", "", false}, {" a ", " x ", true}}) {
    sheet.nameField()->setText(QString::fromStdString(name));
    sheet.addressField()->setText(QString::fromStdString(address));
    EXPECT_EQ(sheet.addButton()->isEnabled(), enabled) << "[" << name << "] [" << address << "]";
  }
}

TEST(AddMCPServer, SwitchingTheKindKeepsEveryEntryAndShowsOnlyItsOwnFields) {
  SheetOnPage rig;
  AddMCPServer& sheet = rig.openSheet();
  EXPECT_EQ(sheet.addressLabel()->text().toStdString(), "주소");
  EXPECT_EQ(sheet.addressField()->placeholderText().toStdString(), "https://…/mcp");
  // isHidden reads the widget's own hide state, so the answer does not depend on the window being
  // on screen.
  EXPECT_FALSE(sheet.signInToggle()->isHidden());
  EXPECT_TRUE(sheet.argumentsField()->isHidden());
  // Dispatch depends on the sign-in: its toggle can be used once the sign-in is checked.
  EXPECT_FALSE(sheet.dispatchToggle()->isEnabled());
  sheet.signInToggle()->setChecked(true);
  EXPECT_TRUE(sheet.dispatchToggle()->isEnabled());
  sheet.dispatchToggle()->setChecked(true);
  sheet.addressField()->setText("https://a.example.test/mcp");

  // Button 1 is the command kind and button 0 the HTTP kind. Clicking them takes the user's path,
  // where fill() calls setHTTP.
  sheet.kindPicker()->group()->button(1)->click();
  EXPECT_FALSE(sheet.isHTTP());
  EXPECT_EQ(sheet.addressLabel()->text().toStdString(), "명령");
  EXPECT_EQ(sheet.addressField()->placeholderText().toStdString(), "예: npx");
  // One field serves both kinds, so its text carries over while the label and placeholder change
  // around it.
  EXPECT_EQ(sheet.addressField()->text().toStdString(), "https://a.example.test/mcp");
  EXPECT_TRUE(sheet.signInToggle()->isHidden());
  EXPECT_TRUE(sheet.dispatchToggle()->isHidden());
  EXPECT_FALSE(sheet.argumentsField()->isHidden());
  EXPECT_FALSE(sheet.commandNote()->isHidden());
  // Typed on the command side to see that it survives the switch back, where the field is hidden
  // again.
  sheet.argumentsField()->setText("-y x");

  sheet.kindPicker()->group()->button(0)->click();
  EXPECT_TRUE(sheet.isHTTP());
  EXPECT_TRUE(sheet.signInToggle()->isChecked());
  EXPECT_TRUE(sheet.dispatchToggle()->isChecked());
  EXPECT_EQ(sheet.argumentsField()->text().toStdString(), "-y x");
  // Turning the sign-in off keeps the dispatch choice but turns its toggle off.
  sheet.signInToggle()->setChecked(false);
  // The kept choice has no effect while the sign-in is off: the table of cases above shows such an
  // entry saved without "dispatch".
  EXPECT_TRUE(sheet.dispatchToggle()->isChecked());
  EXPECT_FALSE(sheet.dispatchToggle()->isEnabled());
}

TEST(AddMCPServer, ReturnAddsAndEscapeCancels) {
  SheetOnPage rig;
  AddMCPServer& sheet = rig.openSheet();
  rig.fill("x", true, "https://a.example.test/mcp");
  sheet.activateWindow();
  sheet.addressField()->setFocus();
  // The key goes to a text field and not to the button, so it is the sheet that has to turn Return
  // into an add.
  QTest::keyClick(sheet.addressField(), Qt::Key_Return);
  pumpTurns(2);
  EXPECT_FALSE(rig.page->adding());
  EXPECT_EQ(rig.savedServers(), R"([{"name":"x","url":"https://a.example.test/mcp"}])");

  // The add closed the first sheet, so the page is asked for another one and the old reference is
  // not used again.
  rig.page->openAdd();
  AddMCPServer* again = rig.page->addSheet();
  ASSERT_NE(again, nullptr);
  // Both fields hold valid values, so an unchanged file shows that Escape discarded an entry that
  // could have been added.
  again->nameField()->setText("y");
  again->addressField()->setText("https://b.example.test/mcp");
  QTest::keyClick(again->nameField(), Qt::Key_Escape);
  pumpTurns(2);
  EXPECT_FALSE(rig.page->adding());
  EXPECT_EQ(rig.savedServers(), R"([{"name":"x","url":"https://a.example.test/mcp"}])");
}

TEST(AddMCPServer, TheModelsRefusalsShowInTheSheetAndNothingIsWritten) {
  struct Case {
    std::string managed;  // empty: a broken user file instead
    std::string expected;
  };
  // A managed file that names the server list fixes it, even with an empty list. The second case
  // leaves the user's file as unfinished JSON.
  for (const Case& c : std::vector<Case>{
           {R"({"mcp_servers":[]})", "저장하지 못했습니다: 관리자 설정이 MCP 서버 목록을 정해서 바꿀 수 없습니다"},
           {"", "저장하지 못했습니다: settings.json를 먼저 고치세요"}}) {
    SheetOnPage rig;
    AddMCPServer& sheet = rig.openSheet();
    rig.fill("x", false, "node", "a b");
    // The list became fixed, or the file broke, while the sheet was open.
    if (c.managed.empty()) {
      rig.writeSettings("{\"mcp_servers\": 3");
    } else {
      rig.writeManaged(c.managed);
    }
    // The model has to take in the changed file before the add, or it would still judge by the
    // state from when the sheet opened.
    rig.m().reloadMCP();
    // Read after the change, so in the second case this is the broken text, which a refused add
    // must not replace.
    const std::string before = readText(rig.settingsFile());
    sheet.add();
    EXPECT_EQ(rig.message(), c.expected);
    EXPECT_TRUE(rig.page->adding());
    EXPECT_EQ(readText(rig.settingsFile()), before);
    EXPECT_EQ(sheet.argumentsField()->text().toStdString(), "a b");
  }
}

}  // namespace
}  // namespace quv::app
