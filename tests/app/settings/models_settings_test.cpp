// The models page over the real app model, seeded through its seams (an account object set directly, the
// catalogue published, a temporary settings file): the three sign-in variants, the provider groups with
// their key sources, buttons and rows, the account's models, the one-line summaries, removal and the sheets
// it opens.
#include "app/settings/models_settings.h"

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include "app/settings/add_provider_sheet.h"
#include "app/settings/model_row_sheet.h"
#include "app/settings/provider_key_sheets.h"
#include "core/settings/quv_strings.h"
#include "engine/agentcli/claude_launch.h"
#include "engine/net/http_client.h"
#include "app/panes/panes_rig.h"
#include "engine/base/files.h"
#include "model_sheet_rig.h"
#include "support/app/tiny_files.h"

namespace quv::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Shows the models page over a real app model and checks the widgets it builds, finding them by
// object name and by the "rowID" and "wrapper" properties. A test writes the settings, calls
// make(), signs in if it needs to, and then opens the page. Later it changes the model's state
// directly or clicks a button, and lets the event loop turn before it looks again. Section
// pointers are fetched anew after such a change, because the page may have rebuilt its widgets.
struct PageRig : SheetRig {
  // Destroyed before the base rig's destructor resets the model that the page refers to.
  std::unique_ptr<ModelsSettings> page;

  // Puts an account object straight into the model, with no sign-in exchange. Call it after
  // make(), since the account topic pointer is null until then. The server id picks the page's
  // variant: "org" gives the organisation note, "personal" the provider groups.
  void signIn(std::string_view server, std::string name) const {
    const SignInServer s{std::string(server), std::move(name), "https://id.example.test", "quv-desktop",
                         "https://api.example.test", std::nullopt};
    account->account =
        std::make_shared<QuvAccount>(s, t->env.secrets, "1.0", std::make_shared<CurlHTTPClient>(5s), "test", t->clock);
  }
  // Turns the event loop twice after showing, so that work the page has posted is done before a
  // test reads its sections.
  ModelsSettings& open() {
    page = std::make_unique<ModelsSettings>(*model, *view);
    page->resize(720, 900);
    page->show();
    pumpTurns(2);
    return *page;
  }
  // The page's top sections by object name, in order.
  std::vector<std::string> sections() const {
    // Looks at direct children alone, so a section nested inside another would not be listed.
    // Names can repeat.
    std::vector<std::string> names;
    for (auto* s : page->content()->findChildren<FormSection*>(Qt::FindDirectChildrenOnly)) {
      names.push_back(s->objectName().toStdString());
    }
    return names;
  }
  // Hides the base rig's groups(): in these tests r.groups() gives the page's widgets, not the
  // model's provider groups. The pointers hold until the page rebuilds.
  std::vector<FormSection*> groups() const {
    std::vector<FormSection*> found;
    for (auto* s : page->content()->findChildren<FormSection*>(Qt::FindDirectChildrenOnly)) {
      if (s->objectName() == QLatin1String("group")) found.push_back(s);
    }
    return found;
  }
  static std::vector<std::string> rowIDs(const FormSection* group) {
    std::vector<std::string> ids;
    for (auto* row : group->findChildren<QWidget*>(QStringLiteral("row"))) {
      ids.push_back(row->property("rowID").toString().toStdString());
    }
    return ids;
  }
  // Gives null for an id the group does not show, so callers that go straight on to findChild need
  // an id they know is there.
  static QWidget* row(const FormSection* group, std::string_view id) {
    for (auto* row : group->findChildren<QWidget*>(QStringLiteral("row"))) {
      if (row->property("rowID").toString().toStdString() == id) return row;
    }
    return nullptr;
  }
};

// Parts without a value are left out, except vision, which has a text for its unset state as well.
// 200000 becomes "200K", and prices 0.25 and 1 become "$0.25/$1.0", the whole one keeping a
// decimal.
TEST(ModelsDetails, SummarisesWindowCompactionVisionAndPrices) {
  QuvModel plain;
  plain.contextWindow = 200000;
  QuvModel full;
  full.contextWindow = 128000;
  full.autoCompactTokens = 100000;
  full.vision = true;
  full.pricing = ModelPricing{3, 15};
  QuvModel blind;
  blind.vision = false;
  blind.pricing = ModelPricing{0.25, 1};
  EXPECT_EQ(ModelsSettings::details(plain), "ctx 200K · 이미지 모름(보냄)");
  EXPECT_EQ(ModelsSettings::details(full), "ctx 128K · 압축 100K · 이미지 받음 · $3.0/$15.0");
  EXPECT_EQ(ModelsSettings::details(blind), "이미지 안 받음 · $0.25/$1.0");
}

TEST(ModelsSettings, SignedOutShowsOnlyTheSignInNote) {
  PageRig r;
  // The file does hold a provider row, so a page with the note alone shows that the row is held
  // back, not that there was nothing to list.
  r.writeSettings(R"({"models": [{"id": "a", "provider": "openai", "base_url": "https://x.test/v1"}]})");
  r.make();
  r.open();
  EXPECT_EQ(r.sections(), std::vector<std::string>{"note"});
  EXPECT_EQ(r.page->content()->findChild<QLabel*>("noteText")->text().toStdString(),
            "quv에 먼저 로그인하세요. 다른 provider는 로그인한 뒤 추가할 수 있습니다.");
}

// Uses a file with a user row again: for an organisation neither its group nor the add button may
// appear.
TEST(ModelsSettings, AnOrganisationSeesItsNoteAndTheAccountModelsOnly) {
  PageRig r;
  r.writeSettings(R"({"models": [{"id": "a", "provider": "openai", "base_url": "https://x.test/v1"}]})");
  r.make();
  r.signIn("org", "한빛 연구소");
  r.open();
  EXPECT_EQ(r.sections(), (std::vector<std::string>{"note", "accountModels"}));
  EXPECT_EQ(r.page->content()->findChild<QLabel*>("noteText")->text().toStdString(),
            "조직 설정(한빛 연구소)을 사용 중입니다. 모델은 조직이 정하며, 모델 메뉴에서 허용된 모델 사이에서 바꿀 수 "
            "있습니다.");
  EXPECT_EQ(r.page->content()->findChild<QPushButton*>("addProvider"), nullptr);
  auto* account = r.page->content()->findChild<FormSection*>("accountModels");
  EXPECT_EQ(account->header().toStdString(), "quv 모델 (로그인)");
  EXPECT_EQ(account->findChild<QLabel*>("empty")->text().toStdString(), "없음");
}

TEST(ModelsSettings, APersonalAccountWithoutRowsSeesTheAddButtonAndTheAccountModels) {
  PageRig r;
  r.make();
  r.signIn("personal", "개인");
  r.open();
  // The two ollamaWrapper sections share an object name; their "wrapper" property tells them
  // apart.
  EXPECT_EQ(r.sections(),
            (std::vector<std::string>{"intro", "claudeWrapper", "ollamaWrapper", "ollamaWrapper", "accountModels"}));
  auto* add = r.page->content()->findChild<QPushButton*>("addProvider");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->text().toStdString(), "provider 추가…");
  // The account's models, a stale notice first; user rows and wrapper entries are not the account's.
  QuvModel named = QuvModel::signIn("fast", QuvEndpoint{}, 200000);
  named.remote = "vendor/fast-2";
  r.a().staleModelsNotice = std::string("모델 목록이 오래되었습니다");
  UserModelRow mine;
  mine.id = "mine";
  // The list mixes two sign-in models with one made from a user's row; "mine" must not appear
  // among the account's lines.
  r.a().modelList = std::vector<QuvModel>{named, QuvModel::fromRow(mine), QuvModel::signIn("deep", QuvEndpoint{})};
  pumpTurns(2);
  auto* account = r.page->content()->findChild<FormSection*>("accountModels");
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(account->findChild<WarningLine*>()->text().toStdString(), "모델 목록이 오래되었습니다");
  std::vector<std::string> lines;
  for (auto* line : account->findChildren<QWidget*>("accountModel")) {
    // The label exists just for a model with a server name of its own, so "deep" gives nothing
    // between the two bars.
    const auto* remote = line->findChild<QLabel*>("remote");
    lines.push_back(line->findChild<QLabel*>("id")->text().toStdString() + "|" +
                    (remote ? remote->text().toStdString() : "") + "|" +
                    line->findChild<QLabel*>("details")->text().toStdString());
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"fast|서버 이름 vendor/fast-2|ctx 200K · 이미지 모름(보냄)",
                                             "deep||이미지 모름(보냄)"}));
  EXPECT_EQ(account->findChild<QLabel*>("empty"), nullptr);
}

// Rows are joined by trimmed address and protocol. "b" has blanks around its address and still
// joins "a", while "c" has the same address but speaks anthropic and stands apart. An ollama row
// whose address ends in /v1 is grouped as openai, and so is litellm. The second "a" is dropped and
// reported as a problem.
TEST(ModelsSettings, GroupsRowsByAddressAndProtocolWithTheirKeySourcesAndButtons) {
  PageRig r;
  r.t->env.environment["GW_KEY"] = "sk-env-value";
  r.writeSettings(R"({"models": [
    {"id": "a", "provider": "openai", "base_url": "http://x/v1", "env_key": "GW_KEY"},
    {"id": "b", "provider": "openai", "base_url": " http://x/v1 "},
    {"id": "c", "provider": "anthropic", "base_url": "http://x/v1"},
    {"id": "d", "provider": "openai", "base_url": "https://own.test/v1", "key": "sk-in-file"},
    {"id": "e", "provider": "ollama", "base_url": "http://box:11434"},
    {"id": "f", "provider": "ollama", "base_url": "http://box:11434/v1"},
    {"id": "g", "provider": "litellm", "base_url": "https://llm.test"},
    {"id": "h", "provider": "openai", "base_url": "https://stored.test/v1"},
    {"id": "a", "provider": "openai", "base_url": "http://dup/v1"}
  ]})");
  r.make();
  // Stored before the page opens, so that the group of "h" finds its key; without it that header
  // could not name the keyring.
  ASSERT_TRUE(r.a().providerKeys().store("sk-stored", "https://stored.test/v1"));
  r.signIn("personal", "개인");
  const SessionMeta session = r.selectNewSession();
  r.model->setModel("b");
  r.open();
  const auto groups = r.groups();
  // The two flags say which buttons the group has. The plain ollama address offers a key but no
  // variable, and its /v1 form offers neither, though both headers say that no key is needed.
  const struct {
    std::string header;
    std::vector<std::string> rows;
    bool key, variable;
  } expected[] = {
      {"http://x/v1 (openai) · 키: 환경 변수 GW_KEY", {"a", "b"}, true, true},
      {"http://x/v1 (anthropic) · 키: 없음", {"c"}, true, true},
      {"https://own.test/v1 (openai) · 키: 설정 파일", {"d"}, true, true},
      {"http://box:11434 (ollama) · 키: 필요 없음", {"e"}, true, false},
      {"http://box:11434/v1 (openai) · 키: 필요 없음", {"f"}, false, false},
      {"https://llm.test (openai) · 키: 없음", {"g"}, true, true},
      {"https://stored.test/v1 (openai) · 키: 키링", {"h"}, true, true},
  };
  // Stops the test on a different count, since the loop indexes both lists with the same number.
  ASSERT_EQ(groups.size(), std::size(expected));
  for (std::size_t i = 0; i < groups.size(); ++i) {
    EXPECT_EQ(groups[i]->header().toStdString(), expected[i].header);
    EXPECT_EQ(PageRig::rowIDs(groups[i]), expected[i].rows) << expected[i].header;
    EXPECT_EQ(groups[i]->findChild<QPushButton*>("key") != nullptr, expected[i].key) << expected[i].header;
    EXPECT_EQ(groups[i]->findChild<QPushButton*>("variable") != nullptr, expected[i].variable) << expected[i].header;
  }
  // The problems of the file show above the groups.
  EXPECT_EQ(r.sections().at(1), "problems");
  const auto* problem = r.page->content()->findChild<FormSection*>("problems")->findChild<WarningLine*>();
  EXPECT_EQ(problem->text().toStdString(), "model a: listed twice, the first is used");
  // Only the selected session's model is checked.
  EXPECT_NE(PageRig::row(groups[0], "b")->findChild<QLabel*>("selected"), nullptr);
  EXPECT_EQ(PageRig::row(groups[0], "a")->findChild<QLabel*>("selected"), nullptr);
  EXPECT_EQ(PageRig::row(groups[0], "b")->findChild<QLabel*>("selected")->toolTip().toStdString(), "선택한 세션의 모델");
  // The session's record was copied before setModel(), so it still names the old model: the mark
  // follows the current choice.
  EXPECT_NE(session.model, "b");
  for (const std::string& text : shownTexts(*r.page)) {
    // The three values come from the environment, the settings file and the key store, so each
    // source named in the headers is checked for its key showing in the page's texts.
    for (const char* key : {"sk-env-value", "sk-in-file", "sk-stored"}) EXPECT_EQ(text.find(key), std::string::npos);
  }
}

TEST(ModelsSettings, RowsShowTheCatalogueSummaryAndOpenTheirSheetsOneAtATime) {
  PageRig r;
  r.writeSettings(R"({"models": [
    {"id": "a", "provider": "openai", "base_url": "http://x/v1", "context_window": 128000, "vision": true,
     "pricing": {"in": 3, "out": 15}},
    {"id": "b", "provider": "openai", "base_url": "http://x/v1"}
  ]})");
  r.make();
  r.signIn("personal", "개인");
  r.open();
  FormSection* group = r.groups().front();
  EXPECT_EQ(PageRig::row(group, "a")->findChild<QLabel*>("details")->text().toStdString(),
            "ctx 128K · 이미지 받음 · $3.0/$15.0");
  EXPECT_EQ(PageRig::row(group, "b")->findChild<QLabel*>("details")->text().toStdString(), "이미지 모름(보냄)");
  auto* edit = PageRig::row(group, "b")->findChild<QToolButton*>("edit");
  EXPECT_EQ(edit->toolTip().toStdString(), "이 모델 고치기");
  EXPECT_EQ(PageRig::row(group, "b")->findChild<QToolButton*>("remove")->toolTip().toStdString(),
            "이 모델을 목록에서 지우기");

  edit->click();
  // The click returns while the sheet is open, so the page does not run it as a blocking dialog.
  // The cast gives null for another kind of sheet, which the next line catches.
  auto* rowSheet = qobject_cast<ModelRowSheet*>(r.page->sheet());
  ASSERT_NE(rowSheet, nullptr);
  EXPECT_EQ(rowSheet->row().id, "b");
  EXPECT_TRUE(rowSheet->isVisible());
  // This click must have no effect while the row's sheet is open; a page that replaced the sheet
  // would leave rowSheet dangling.
  group->findChild<QPushButton*>("key")->click();
  EXPECT_EQ(r.page->sheet(), rowSheet) << "one sheet at a time";
  rowSheet->reject();
  // The place is free as soon as reject() returns, with no turn of the event loop between.
  EXPECT_EQ(r.page->sheet(), nullptr);

  // Fetched again instead of reusing the old pointer, so the test does not rely on the group's
  // widget outliving the closed sheet.
  group = r.groups().front();
  group->findChild<QPushButton*>("key")->click();
  auto* keySheet = qobject_cast<ProviderKeySheet*>(r.page->sheet());
  ASSERT_NE(keySheet, nullptr);
  // A group's id is its address, a blank and its protocol, the same pair the rows are joined by.
  EXPECT_EQ(keySheet->group().id(), "http://x/v1 openai");
  EXPECT_EQ(keySheet->group().rows.size(), 2u);
  keySheet->reject();
  EXPECT_EQ(r.page->sheet(), nullptr);
  r.groups().front()->findChild<QPushButton*>("variable")->click();
  ASSERT_NE(qobject_cast<KeyVariableSheet*>(r.page->sheet()), nullptr);
  r.page->sheet()->reject();
  EXPECT_EQ(r.page->sheet(), nullptr);
  r.page->content()->findChild<QPushButton*>("addProvider")->click();
  ASSERT_NE(qobject_cast<AddProviderSheet*>(r.page->sheet()), nullptr);
}

TEST(ModelsSettings, RemovingActsAtOnceAndAFailedWriteKeepsTheRowWithANotice) {
  PageRig r;
  r.writeSettings(R"({"models": [
    {"id": "a", "provider": "openai", "base_url": "http://x/v1"},
    {"id": "b", "provider": "openai", "base_url": "http://x/v1"}
  ]})");
  r.make();
  r.signIn("personal", "개인");
  r.open();
  {
    // Makes writes fail for the length of this block. The failure shows up only because the
    // removal writes during the click itself; a write put off to a later turn would come after the
    // block and succeed.
    test::TinyFiles tiny;
    PageRig::row(r.groups().front(), "a")->findChild<QToolButton*>("remove")->click();
  }
  pumpTurns(2);
  // The first star reads the state's current value, an optional, and the assertion checks that it
  // holds a text before the next line uses it.
  ASSERT_TRUE(*r.model->state().notice);
  EXPECT_TRUE(r.model->state().notice->value().starts_with("지우지 못했습니다: ")) << **r.model->state().notice;
  EXPECT_EQ(PageRig::rowIDs(r.groups().front()), (std::vector<std::string>{"a", "b"}));

  // The same click again, now that the block has ended and writes go through.
  PageRig::row(r.groups().front(), "a")->findChild<QToolButton*>("remove")->click();
  pumpTurns(2);
  EXPECT_EQ(PageRig::rowIDs(r.groups().front()), std::vector<std::string>{"b"});
  // Searches with the quotes included, so a letter a inside another word does not count.
  EXPECT_EQ(r.readSettings().find(R"("a")"), std::string::npos);
}

// The page does not follow the file by itself: after the edit and two turns it still lists "a".
// Hiding and showing it is what brings the new row in.
TEST(ModelsSettings, AFileEditedBehindTheAppsBackShowsWhenThePageIsShownAgain) {
  PageRig r;
  r.writeSettings(R"({"models": [{"id": "a", "provider": "openai", "base_url": "http://x/v1"}]})");
  r.make();
  r.signIn("personal", "개인");
  r.open();
  r.writeSettings(R"({"models": [{"id": "z", "provider": "anthropic"}]})");
  pumpTurns(2);
  EXPECT_EQ(PageRig::rowIDs(r.groups().front()), std::vector<std::string>{"a"});
  r.page->hide();
  r.page->show();
  pumpTurns(2);
  ASSERT_EQ(r.groups().size(), 1u);
  EXPECT_EQ(PageRig::rowIDs(r.groups().front()), std::vector<std::string>{"z"});
}

// The wrapped CLIs' sections.

FormSection* wrapperSection(const PageRig& r, std::string_view name) {
  // Claude's section is found by its object name, the others by their "wrapper" property. Gives
  // null when there is none. Callers fetch it again after each change of state instead of keeping
  // the pointer.
  for (auto* s : r.page->content()->findChildren<FormSection*>(Qt::FindDirectChildrenOnly)) {
    if (name == "claude" ? s->objectName() == QLatin1String("claudeWrapper")
                         : s->property("wrapper").toString().toStdString() == name) {
      return s;
    }
  }
  return nullptr;
}

// Reduces a section to the names of its known parts, plus the text of its warnings. Children with
// other names are passed over, so plain labels do not get in the way of the comparisons. The
// section must not be null.
std::vector<std::string> shown(const FormSection* section) {
  std::vector<std::string> parts;
  for (auto* child : section->findChildren<QWidget*>()) {
    const QString name = child->objectName();
    if (name == "switch" || name == "busy" || name == "cli" || name == "server" || name == "wrapperModel" ||
        name == "reload" || name == "login") {
      parts.push_back(name.toStdString());
    } else if (auto* warning = qobject_cast<WarningLine*>(child)) {
      parts.push_back("warning: " + warning->text().toStdString());
    }
  }
  return parts;
}

// The protocol name ties an entry to its wrapper's section. An entry with no path stands for a
// model whose CLI was not found.
QuvModel cliEntry(std::string id, std::string protocol, std::optional<std::string> path = "/bin/cli",
                  std::optional<std::string> label = std::nullopt, std::optional<std::string> note = std::nullopt) {
  QuvModel entry;
  entry.id = std::move(id);
  entry.cliPath = std::move(path);
  entry.endpoint.protocolName = std::move(protocol);
  entry.label = std::move(label);
  entry.note = std::move(note);
  return entry;
}

TEST(WrapperSections, TheSwitchReadsTheUserFileAndTheRestFollowsTheState) {
  PageRig r;
  r.writeSettings(R"({"wrappers": {"claude": true}})");
  const fs::path project = r.t->home.path() / "proj";
  fs::create_directories(project / ".quv");
  // A project's own settings turn codex on here. The codex switch must stay off all the same,
  // because it reflects the user's file alone.
  std::ofstream(project / ".quv" / "config.json") << R"({"wrappers": {"codex": true}})";
  r.make();
  r.signIn("personal", "개인");
  r.open();
  // On with no path yet: the switch alone, on; a project's switch does not count.
  EXPECT_EQ(shown(wrapperSection(r, "claude")), std::vector<std::string>{"switch"});
  EXPECT_TRUE(wrapperSection(r, "claude")->findChild<QCheckBox*>("switch")->isChecked());
  EXPECT_FALSE(wrapperSection(r, "codex")->findChild<QCheckBox*>("switch")->isChecked());

  // Found: the path, the menu's rows of the wrapper only, the reload; " · " only between present parts.
  r.a().claude = claude_wrapper_setup::State{"/opt/claude", {}, std::nullopt};
  // The codex entry must not turn up in claude's section, and the three claude entries cover a
  // caption made of label and note, of the label alone, and of neither.
  r.a().modelList = std::vector<QuvModel>{cliEntry("claude-cli", "claude-cli", "/opt/claude", "Default", "Opus"),
                                          cliEntry("claude-cli/haiku", "claude-cli", "/opt/claude", "Haiku"),
                                          cliEntry("claude-cli/bare", "claude-cli", "/opt/claude"),
                                          cliEntry("codex/llama3", "codex-cli")};
  pumpTurns(2);
  FormSection* claude = wrapperSection(r, "claude");
  EXPECT_EQ(shown(claude), (std::vector<std::string>{"switch", "cli", "wrapperModel", "wrapperModel", "wrapperModel",
                                                     "reload"}));
  std::vector<std::string> captions;
  for (auto* row : claude->findChildren<QWidget*>("wrapperModel")) {
    captions.push_back(row->findChild<QLabel*>("id")->text().toStdString() + "|" +
                       row->findChild<QLabel*>("caption")->text().toStdString());
  }
  // The dot stands between two present parts: "Default" and "Opus" are joined, "Haiku" has none
  // after it, and the last caption is empty.
  EXPECT_EQ(captions, (std::vector<std::string>{"claude-cli|Default · Opus", "claude-cli/haiku|Haiku",
                                                "claude-cli/bare|"}));

  // Loading: the busy line, the switch and the reload disabled.
  r.a().claudeLoading = true;
  pumpTurns(2);
  // Fetched again after the turns, as the section may have been rebuilt for the loading state.
  claude = wrapperSection(r, "claude");
  EXPECT_FALSE(claude->findChild<QCheckBox*>("switch")->isEnabled());
  EXPECT_FALSE(claude->findChild<QPushButton*>("reload")->isEnabled());
  EXPECT_EQ(claude->findChild<QLabel*>("busyText")->text().toStdString(), "claude CLI 확인 중…");

  // An unreadable file shows the switch off.
  r.a().claudeLoading = false;
  // Valid JSON, but a list where an object is expected, so the switch has no value to read and
  // falls back to off. The model has to be told with settingsChanged().
  r.writeSettings("[1]");
  r.model->settingsChanged();
  pumpTurns(2);
  EXPECT_EQ(shown(wrapperSection(r, "claude")), std::vector<std::string>{"switch"});
  EXPECT_FALSE(wrapperSection(r, "claude")->findChild<QCheckBox*>("switch")->isChecked());
}

// The button needs three things at once: the signed-out problem, a path to the CLI and a selected
// session. The steps add or take away one of them and look again.
TEST(WrapperSections, TheSignInButtonOnlyForASignedOutCLIWithASelectedSession) {
  PageRig r;
  r.make();
  r.signIn("personal", "개인");
  r.open();
  const std::string notLoggedIn(claude_wrapper_setup::notLoggedIn);
  r.a().claude = claude_wrapper_setup::State{"/opt/claude", {}, notLoggedIn};
  pumpTurns(2);
  EXPECT_EQ(shown(wrapperSection(r, "claude")), (std::vector<std::string>{"switch", "warning: " + notLoggedIn}));

  const fs::path folder = r.t->home.path() / "work";
  fs::create_directories(folder);
  const std::string id = r.model->state().workspace->store().create(folder.string(), "m", "default",
                                                                     r.t->clock->now())->id;
  // Reads the new session into the model before its id is selected.
  r.model->reloadSessions();
  r.model->state().selectedID = id;
  pumpTurns(2);
  EXPECT_EQ(shown(wrapperSection(r, "claude")),
            (std::vector<std::string>{"switch", "warning: " + notLoggedIn, "login"}));

  // Another problem, or no path: no button.
  r.a().claude = claude_wrapper_setup::State{std::nullopt, {}, std::string(claude_wrapper_setup::notFound)};
  pumpTurns(2);
  EXPECT_EQ(shown(wrapperSection(r, "claude")),
            (std::vector<std::string>{"switch", "warning: " + std::string(claude_wrapper_setup::notFound)}));
  // The problem is the signed-out one again but the path is missing, so there is no program to
  // start and no button.
  r.a().claude = claude_wrapper_setup::State{std::nullopt, {}, notLoggedIn};
  pumpTurns(2);
  EXPECT_EQ(wrapperSection(r, "claude")->findChild<QPushButton*>("login"), nullptr);
}

TEST(WrapperSections, AnOllamaWrapperShowsTheWaitingTextAndNeedsItsServer) {
  PageRig r;
  r.writeSettings(R"({"wrappers": {"codex": true}})");
  r.make();
  r.signIn("personal", "개인");
  r.open();
  // Changes one wrapper's state inside the shared map and leaves the others alone.
  r.a().ollamaWrappers.modify([](auto& states) {
    states["codex"] = ollama_wrapper_setup::State{"/bin/codex", std::nullopt, {},
                                                  QuvStrings::t("desktop.ollama.unreachable")};
  });
  pumpTurns(2);
  EXPECT_EQ(shown(wrapperSection(r, "codex")),
            (std::vector<std::string>{"switch", "warning: " + QuvStrings::t("desktop.mac.ollama.waiting")}));
  // Spells the sentence out, so that a change in the string table is noticed; the comparison above
  // would pass with whatever text the table gives.
  EXPECT_EQ(QuvStrings::t("desktop.mac.ollama.waiting"),
            "Ollama 서버에 연결할 수 없습니다. 서버 주소와 실행 상태를 확인하세요. 연결되면 자동으로 다시 확인합니다.");
  EXPECT_EQ(wrapperSection(r, "codex")->header().toStdString(), "Codex CLI 래퍼 (시험용)");

  // On with a path but no server: no CLI line, no rows, no reload.
  r.a().ollamaWrappers.modify(
      [](auto& states) { states["codex"] = ollama_wrapper_setup::State{"/bin/codex", std::nullopt, {}, std::nullopt}; });
  r.a().modelList = std::vector<QuvModel>{cliEntry("codex/llama3", "codex-cli")};
  pumpTurns(2);
  EXPECT_EQ(shown(wrapperSection(r, "codex")), std::vector<std::string>{"switch"});

  // With the server: its address, the rows with a CLI path only, the reload; copilot stays off and bare.
  UserModelRow server;
  server.id = "ollama";
  server.provider = "ollama";
  server.baseURL = "http://127.0.0.1:11434";
  r.a().ollamaWrappers.modify(
      [&](auto& states) { states["codex"] = ollama_wrapper_setup::State{"/bin/codex", server, {"llama3"}, std::nullopt}; });
  // Two entries of the same protocol, one without a path; a single wrapperModel line is expected,
  // so the entry with no CLI is left out.
  r.a().modelList = std::vector<QuvModel>{cliEntry("codex/llama3", "codex-cli"),
                                          cliEntry("codex-cli", "codex-cli", std::nullopt)};
  pumpTurns(2);
  FormSection* codex = wrapperSection(r, "codex");
  EXPECT_EQ(shown(codex), (std::vector<std::string>{"switch", "cli", "server", "wrapperModel", "reload"}));
  EXPECT_EQ(codex->findChild<QWidget*>("server")->findChild<QLabel*>("value")->text().toStdString(),
            server.address());
  EXPECT_EQ(shown(wrapperSection(r, "copilot")), std::vector<std::string>{"switch"});
}

TEST(WrapperSections, SwitchesAndReloadsCallTheAppModel) {
  PageRig r;
  r.writeSettings(R"({"wrappers": {"claude": true, "copilot": true}})");
  r.make();
  r.signIn("personal", "개인");
  r.open();
  r.a().claude = claude_wrapper_setup::State{"/opt/claude", {}, std::nullopt};
  pumpTurns(2);
  // The reload looks at the CLI again; meanwhile the switch and the button wait.
  wrapperSection(r, "claude")->findChild<QPushButton*>("reload")->click();
  // Checked without a turn of the event loop, so the flag must be raised during the click itself.
  EXPECT_TRUE(*r.a().claudeLoading);
  // Waits for the check to end, not for a certain result: what it finds about the CLI is not
  // asserted.
  ASSERT_TRUE(pumpUntil([&] { return !*r.a().claudeLoading; }, 30s));
  // The copilot switch off: the key goes.
  wrapperSection(r, "copilot")->findChild<QCheckBox*>("switch")->click();
  pumpTurns(2);
  // The name must be gone from the file altogether; an entry left behind with the value false
  // would fail.
  EXPECT_EQ(r.readSettings().find("copilot"), std::string::npos);
  EXPECT_FALSE(wrapperSection(r, "copilot")->findChild<QCheckBox*>("switch")->isChecked());
  // The claude switch off: the key goes and the state empties.
  wrapperSection(r, "claude")->findChild<QCheckBox*>("switch")->click();
  pumpTurns(2);
  EXPECT_EQ(r.readSettings().find("claude"), std::string::npos);
  // A default state has no path and no problem, so nothing found earlier is left for a
  // switched-off wrapper.
  EXPECT_EQ(*r.a().claude, claude_wrapper_setup::State{});
  // The codex switch on starts its check.
  wrapperSection(r, "codex")->findChild<QCheckBox*>("switch")->click();
  EXPECT_TRUE(r.a().ollamaLoading->contains("codex"));
  // The check runs on after the click, so the test waits for the set of running checks to empty
  // before it ends.
  ASSERT_TRUE(pumpUntil([&] { return r.a().ollamaLoading->empty(); }, 30s));
}

TEST(WrapperSections, TheSignInButtonTypesTheCommandIntoTheSessionsShell) {
  // Declared before the page's rig, so it is destroyed after it and its folders are still there
  // while the page goes.
  test_panes::PanesRig panes;
  PageRig r;
  // The folder's name has a blank, a quote and a dollar sign. Typed into a shell unquoted, the
  // blank would split the path and $bin would be replaced, so the script runs only if the command
  // is quoted correctly.
  const fs::path odd = panes.home.path() / "my o'dd $bin";
  fs::create_directories(odd);
  const fs::path log = panes.work.path() / "login.log";
  // A small script takes the place of the CLI and writes its first two arguments to the log. The
  // mode 0755 lets the shell execute it.
  ASSERT_TRUE(files::writeAtomically(odd / "claude", "#!/bin/sh\necho \"$1 $2\" >> '" + log.string() + "'\n", 0755));
  r.make();
  r.signIn("personal", "개인");
  const std::string id = r.model->state().workspace->store().create(panes.work.path().string(), "m", "default",
                                                                     r.t->clock->now())->id;
  r.model->reloadSessions();
  r.model->state().selectedID = id;
  // Has both the path and the signed-out problem, and a session is selected above, so the button
  // is there.
  r.a().claude = claude_wrapper_setup::State{(odd / "claude").string(), {},
                                             std::string(claude_wrapper_setup::notLoggedIn)};
  // Puts the rig's terminal store in place before the page opens, so the click reaches a shell the
  // test controls; the reset at the end takes it out again.
  TerminalStore::reset(std::move(panes.store));
  r.open();
  auto* login = wrapperSection(r, "claude")->findChild<QPushButton*>("login");
  ASSERT_NE(login, nullptr);
  login->click();
  EXPECT_TRUE(panes.visibleFlag());
  // The log appears once a real shell has started and run the typed line, hence the long limit.
  ASSERT_TRUE(pumpUntil([&] { return fs::exists(log); }, 60s));
  std::ifstream in(log);
  // The exact text shows that the command passed "auth" and "login" as two separate arguments.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "auth login\n");
  TerminalStore::reset();
}

}  // namespace
}  // namespace quv::app
