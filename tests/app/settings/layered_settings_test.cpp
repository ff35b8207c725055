// The layered settings page over real layer files in a temporary home: what locked, user-held and unset rows
// show, every write read back from settings.json, the whole-number field, the page's footer, problems and
// file rows, and the create button's refusal to write through a planted link.
#include "app/settings/layered_settings.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include "app/settings/layer_badge.h"
#include "app/settings/setting_row_view.h"
#include "app/settings/settings_form.h"
#include "app/settings/tokens_field.h"
#include "core/settings/app_settings_file.h"
#include "app/style/quv_colors.h"
#include "core/settings/folder_trust.h"
#include "core/settings/mode_label.h"
#include "engine/base/files.h"
#include "support/app/event_loop.h"
#include "support/app/recording_notifier.h"
#include "support/app/test_env.h"

namespace quv::app {
namespace {

// The order in a test is fixed: plant the layer files and the session, call make, select the
// session if there is one, call open, then settle before reading a row. The file helpers work
// without a model, while open and row dereference model and page unchecked.
struct LayeredFixture : testing::Test {
  std::unique_ptr<test::TestEnv> t = test::makeTestEnv();
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  std::unique_ptr<AppModel> model;
  std::unique_ptr<LayeredSettings> page;

  LayeredFixture() { t->env.paths.managedSettings = t->home.path() / "etc" / "managed-settings.json"; }
  // The page goes before the model it was built over, and the turns run what it left queued. The
  // model and the view are destroyed after that as members.
  ~LayeredFixture() override {
    page.reset();
    test::pumpTurns(2);
  }
  // Makes a folder in the temporary home, remembers it in FolderTrust and stores a session for it
  // under the data root. The session is not selected; a test passes the returned id to
  // setSelectedID for that.
  SessionMeta newSession(const std::string& folder) const {
    const auto path = t->home.path() / folder;
    std::filesystem::create_directories(path);
    EXPECT_TRUE(FolderTrust(t->env.paths.dataRoot, t->env.home).remember(path.string()));
    Workspace workspace{SessionStore(t->env.paths.dataRoot)};
    return *workspace.newSession(path, "model", PermissionMode::defaultMode);
  }
  // Kept apart from open so that a test can select a session before the page is built.
  AppModel& make() {
    model = std::make_unique<AppModel>(t->env);
    return *model;
  }
  // Needs make first. The default items are the general list, and row can only be asked for items
  // passed in here.
  LayeredSettings& open(bool rowsOnly = false, std::vector<SettingItem> items = SettingItem::general()) {
    page = std::make_unique<LayeredSettings>(std::move(items), rowsOnly, *model, *view);
    page->resize(700, 1400);
    page->show();
    return *page;
  }
  std::filesystem::path userPath() const { return AppSettingsFile(t->env.paths.dataRoot).url(); }
  void write(const std::filesystem::path& path, std::string_view json) const {
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(files::writeAtomically(path, json, 0644));
  }
  void user(std::string_view json) const { write(userPath(), json); }
  std::string userText() const {
    auto text = files::readRegularFile(userPath(), 1 << 20);
    return text ? *text : std::string("<none>");
  }
  SettingRowView& row(const SettingItem& item) const { return *page->row(item.id()); }
  // The user file's value of the item as JSON text; "<none>" when it holds none.
  std::string stored(const SettingItem& item) const {
    const auto object = AppSettingsFile(t->env.paths.dataRoot).load();
    if (!object) return "<error>";
    const JSONValue* value = LoadedSettings::find(item.key, *object);
    // The text is JSON, so a string keeps its quotes: plan is returned as "plan" with them.
    return value ? value->jsonString() : "<none>";
  }
  // Lets the coalesced refresh run.
  static void settle() { test::pumpTurns(2); }
};

TEST_F(LayeredFixture, LockedRowsNameTheirFileAndLeaveTheUserFileAlone) {
  const SessionMeta meta = newSession("proj");
  // The user sets both keys of autoCompact and the project only enabled. Layers are weighed key by
  // key, so the enabled row belongs to the project while the tokens row stays with the user.
  user(R"({"autoCompact":{"enabled":true,"tokens":5000}})");
  write(std::filesystem::path(meta.cwd) / ".quv/config.json", R"({"autoCompact":{"enabled":false}})");
  write(std::filesystem::path(meta.cwd) / ".quv/config.local.json", R"({"ui":{"thinking":"expanded"}})");
  write(t->env.paths.managedSettings, R"({"maxTurns":30})");
  make().setSelectedID(meta.id);
  open();
  settle();

  // What a row must show. Amber marks a layer that overrides the user's, and in these cases it
  // goes together with a lock text.
  struct Expect {
    const SettingItem& item;
    std::string badge;
    bool amber;
    std::string lock;  // empty: no lock line
  };
  const std::vector<Expect> expects{
      {SettingItem::autoCompact(), "프로젝트", true,
       "프로젝트 설정(.quv/config.json)이 이 값을 정해서 사용자 설정을 바꿔도 적용되지 않습니다"},
      {SettingItem::thinking(), "프로젝트 로컬", true,
       "프로젝트 로컬 설정(.quv/config.local.json)이 이 값을 정해서 사용자 설정을 바꿔도 적용되지 않습니다"},
      {SettingItem::maxTurns(), "관리자", true, "관리자 설정(managed)이 정한 값이라 바꿀 수 없습니다"},
      {SettingItem::compactTokens(), "사용자", false, ""},
      {SettingItem::autoMemory(), "기본값", false, ""},
  };
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.item.id());
    SettingRowView& r = row(e.item);
    EXPECT_EQ(r.badge()->text().toStdString(), e.badge);
    EXPECT_EQ(r.badge()->tone(), view->appearance->resolve(e.amber ? QuvColors::warning : QuvColors::secondary));
    // The lock text decides both: a row with one is disabled and shows its lock line, a row
    // without one is enabled and hides it.
    EXPECT_EQ(r.line()->isEnabled(), e.lock.empty());
    EXPECT_EQ(r.lockLine()->isVisible(), !e.lock.empty());
    if (!e.lock.empty()) {
      EXPECT_EQ(r.lockText()->text().toStdString(), e.lock);
    }
  }
  // A locked row shows the value in force, here the project's false, and not the user's true.
  EXPECT_FALSE(row(SettingItem::autoCompact()).toggle()->isChecked());
  EXPECT_EQ(row(SettingItem::thinking()).picker()->currentData().toString(), QStringLiteral("expanded"));
  EXPECT_EQ(row(SettingItem::maxTurns()).tokens()->text(), QStringLiteral("30"));
  EXPECT_EQ(row(SettingItem::compactTokens()).tokens()->text(), QStringLiteral("5000"));

  // A disabled control takes no click, and refreshes write nothing.
  const std::string before = userText();
  QTest::mouseClick(row(SettingItem::autoCompact()).toggle(), Qt::LeftButton);
  model->settingsChanged();
  settle();
  // Compares the whole text, so even a rewrite with the same values in another layout would fail.
  EXPECT_EQ(userText(), before);
}

TEST_F(LayeredFixture, EveryWriteLandsInTheUserFile) {
  user(R"({"autoCompact":{"threshold":0.1},"auto_permission":{"model":"gone"},"thinking":{"effort":"high"}})");
  make();
  open();
  settle();

  SettingRowView& share = row(SettingItem::compactThreshold());
  EXPECT_EQ(share.shareLabel()->text(), QStringLiteral("자동 압축 시점: 10%"));
  EXPECT_TRUE(share.defaultButton()->isVisible());
  // One step is five points, from 10% to 15%. The stored text must be 0.15 exactly, although
  // adding 0.1 and 0.05 as doubles gives 0.15000000000000002.
  share.stepUp()->click();
  settle();
  EXPECT_EQ(stored(SettingItem::compactThreshold()), "0.15");
  EXPECT_EQ(share.shareLabel()->text(), QStringLiteral("자동 압축 시점: 15%"));
  // Going back to the default removes the key and does not store 0.85, so the badge falls back to
  // the default layer and the button hides.
  share.defaultButton()->click();
  settle();
  EXPECT_EQ(stored(SettingItem::compactThreshold()), "<none>");
  EXPECT_EQ(share.badge()->text(), QStringLiteral("기본값"));
  EXPECT_FALSE(share.defaultButton()->isVisible());
  EXPECT_EQ(share.shareLabel()->text(), QStringLiteral("자동 압축 시점: 85%"));

  // An unknown model is listed once and stays selected; the session's model removes the key.
  QComboBox* models = row(SettingItem::classifierModel()).picker();
  EXPECT_EQ(models->currentText(), QStringLiteral("gone (로그인 서버에 없음)"));
  // The two entries are the session's model and the unknown one; once the key is gone, only the
  // first is left.
  EXPECT_EQ(models->count(), 2);
  QTest::qWait(0);
  // A combo box emits activated for a user's choice and not for setCurrentIndex, so the test emits
  // it to stand in for a pick.
  emit models->activated(0);
  settle();
  EXPECT_EQ(stored(SettingItem::classifierModel()), "<none>");
  EXPECT_EQ(models->count(), 1);

  // The empty choice removes the key.
  QComboBox* effort = row(SettingItem::thinkingEffort()).picker();
  EXPECT_EQ(effort->currentData().toString(), QStringLiteral("high"));
  emit effort->activated(0);
  settle();
  EXPECT_EQ(stored(SettingItem::thinkingEffort()), "<none>");

  // Start mode: four entries, the caption follows the mode in force.
  SettingRowView& start = row(SettingItem::startMode());
  EXPECT_EQ(start.picker()->count(), 4);
  emit start.picker()->activated(2);
  settle();
  EXPECT_EQ(stored(SettingItem::startMode()), "\"plan\"");
  EXPECT_TRUE(start.caption()->text().endsWith(qtext(mode_label::summary(PermissionMode::plan))));

  // Auto memory is on by default, so one click stores an explicit false.
  row(SettingItem::autoMemory()).toggle()->click();
  settle();
  EXPECT_EQ(stored(SettingItem::autoMemory()), "false");
}

// A refresh whose rows are unchanged still puts back what the controls show when that is not what is stored, as
// after a write that did not land, and leaves the texts the rows already show.
TEST_F(LayeredFixture, AnUnchangedRefreshPutsBackWhatTheControlsShow) {
  user(R"({"autoCompact":{"tokens":5000},"ui":{"thinking":"expanded"}})");
  make();
  open();
  settle();
  SettingRowView& toggle = row(SettingItem::autoCompact());
  SettingRowView& picker = row(SettingItem::thinking());
  SettingRowView& tokens = row(SettingItem::compactTokens());
  const QString caption = picker.caption()->text();
  const int entries = picker.picker()->count();
  ASSERT_TRUE(toggle.toggle()->isChecked());
  // These three lines change only what the controls show. The file still holds 5000 and expanded,
  // and those must come back.
  toggle.toggle()->setChecked(false);
  // Picks whichever of the first two entries is not current, so the shown choice really differs
  // from the stored one.
  picker.picker()->setCurrentIndex(picker.picker()->currentIndex() == 0 ? 1 : 0);
  tokens.tokens()->setText(QStringLiteral("12"));

  // Asks for a refresh with no file changed, so the rows work out the same as before and only the
  // controls are off.
  model->settingsChanged();
  settle();
  EXPECT_TRUE(toggle.toggle()->isChecked());
  EXPECT_EQ(picker.picker()->currentData().toString(), QStringLiteral("expanded"));
  // An equal count shows that the entries were not added a second time.
  EXPECT_EQ(picker.picker()->count(), entries);
  EXPECT_EQ(picker.caption()->text(), caption);
  EXPECT_EQ(tokens.tokens()->text(), QStringLiteral("5000"));
}

TEST_F(LayeredFixture, WrongTypesShowTheDefaultAndAreNeverRewritten) {
  // Each value has the wrong JSON type: two words and a quoted digit where a boolean and numbers
  // belong, and a number where a word does.
  const std::string text = R"({"autoCompact":{"enabled":"no","threshold":"x","tokens":"9"},"ui":{"thinking":3}})";
  user(text);
  make();
  open();
  settle();
  EXPECT_TRUE(row(SettingItem::autoCompact()).toggle()->isChecked());
  EXPECT_EQ(row(SettingItem::compactThreshold()).shareLabel()->text(), QStringLiteral("자동 압축 시점: 85%"));
  // A quoted 9 is not read as the number 9, so the field stays empty as if nothing were set.
  EXPECT_EQ(row(SettingItem::compactTokens()).tokens()->text(), QString());
  EXPECT_EQ(row(SettingItem::thinking()).picker()->currentData().toString(), QStringLiteral("collapsed"));
  model->settingsChanged();
  settle();
  // A refresh must not replace the odd values with the defaults it shows, so the file has to match
  // to the byte.
  EXPECT_EQ(userText(), text);
}

TEST_F(LayeredFixture, TokensFieldCommitsOnReturnAndKeepsWhatIsTyped) {
  // The values test what a whole-number field can show: 2.9 is cut to 2, and 1e30 is too large, so
  // its field is empty and only the placeholder shows.
  user(R"({"autoCompact":{"tokens":5000},"goal":{"tokenBudget":2.9},"maxTurns":1e30})");
  make();
  open();
  page->activateWindow();
  // A widget has keyboard focus only in an active window, and the commits on leaving a field below
  // depend on real focus changes.
  ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
  settle();
  TokensField* tokens = row(SettingItem::compactTokens()).tokens();
  EXPECT_EQ(row(SettingItem::goalTokenBudget()).tokens()->text(), QStringLiteral("2"));
  EXPECT_EQ(row(SettingItem::maxTurns()).tokens()->text(), QString());
  EXPECT_EQ(row(SettingItem::maxTurns()).tokens()->placeholderText(), QStringLiteral("없음"));
  EXPECT_EQ(row(SettingItem::goalTokenBudget()).tokens()->placeholderText(), QStringLiteral("30,000,000"));
  EXPECT_EQ(tokens->width(), 110);

  tokens->setFocus();
  // Text, zero, a negative number and a value near 1e20, beyond the 64-bit limit of about 9.2e18,
  // are all refused. The field returns to 5000 on Return itself, before any refresh.
  for (const char* bad : {"abc", "0", "-5", "99999999999999999999"}) {
    const std::string before = userText();
    tokens->setText(QString::fromUtf8(bad));
    QTest::keyClick(tokens, Qt::Key_Return);
    EXPECT_EQ(tokens->text(), QStringLiteral("5000")) << bad;
    settle();
    EXPECT_EQ(userText(), before) << bad;
  }
  // Outer spaces and the grouping commas are dropped for the stored number, 1000000, but not from
  // the field while it has focus.
  tokens->setText(QStringLiteral("  1,000,000 "));
  QTest::keyClick(tokens, Qt::Key_Return);
  settle();
  EXPECT_EQ(stored(SettingItem::compactTokens()), "1000000");
  EXPECT_EQ(tokens->text(), QStringLiteral("  1,000,000 ")) << "the typed text stays while focused";

  // Another row's write raises the revision; the focused field keeps its typed text.
  tokens->setText(QStringLiteral("12"));
  // This write changes another key, yet it refreshes every row; a half-typed 12 must not be
  // overwritten by the stored number.
  model->setSetting(SettingItem::autoMemory().key, JSONValue(false));
  settle();
  EXPECT_TRUE(tokens->hasFocus());
  EXPECT_EQ(tokens->text(), QStringLiteral("12"));

  // Clearing removes the key; clearing an unset field writes nothing.
  tokens->clear();
  QTest::keyClick(tokens, Qt::Key_Return);
  settle();
  EXPECT_EQ(stored(SettingItem::compactTokens()), "<none>");
  // Taken after the key has gone, so both ways of committing an empty field, Return and losing the
  // focus, are compared with a file that no longer holds it.
  const std::string before = userText();
  tokens->clear();
  QTest::keyClick(tokens, Qt::Key_Return);
  row(SettingItem::maxTurns()).tokens()->setFocus();  // the focus leaving commits too
  settle();
  EXPECT_EQ(userText(), before);
  // The focus leaving commits what was typed.
  row(SettingItem::maxTurns()).tokens()->setText(QStringLiteral("40"));
  tokens->setFocus();
  settle();
  EXPECT_EQ(stored(SettingItem::maxTurns()), "40");
}

TEST_F(LayeredFixture, WithoutASessionOnlyUserAndManagedCount) {
  // The session exists but is not selected, so its folder must not count as a base for project
  // settings.
  newSession("proj");
  user(R"({"ui":{"thinking":"expanded"}})");
  // A string is no use as a turn limit, yet the badge still names the managed layer: what counts
  // is which file holds the key, not whether its value can be used.
  write(t->env.paths.managedSettings, R"({"maxTurns":"many"})");
  make();
  open();
  settle();
  EXPECT_EQ(page->footer()->text(), QStringLiteral("세션을 고르면 그 폴더의 프로젝트 설정(.quv/)도 함께 봅니다."));
  EXPECT_TRUE(page->projectFile()->isHidden());
  EXPECT_TRUE(page->localFile()->isHidden());
  EXPECT_EQ(row(SettingItem::thinking()).badge()->text(), QStringLiteral("사용자"));
  EXPECT_EQ(row(SettingItem::maxTurns()).badge()->text(), QStringLiteral("관리자"));
  EXPECT_EQ(page->managedFile()->status()->text(), QStringLiteral("있음"));
  EXPECT_EQ(page->managedFile()->button()->text(), QStringLiteral("열기"));
  // The managed file exists, so its button opens it.
  page->managedFile()->button()->click();
  EXPECT_EQ(t->opener->urls, std::vector<std::string>{
                                 QUrl::fromLocalFile(QString::fromStdString(t->env.paths.managedSettings.string()))
                                     .toString()
                                     .toStdString()});
}

TEST_F(LayeredFixture, FooterProblemsAndFileRowsFollowTheSelectedSession) {
  const SessionMeta meta = newSession("proj");
  // This is valid JSON but not an object, so it counts as one problem while the file row still
  // reports the file as present.
  write(std::filesystem::path(meta.cwd) / ".quv/config.json", "[1]");
  make().setSelectedID(meta.id);
  open();
  settle();
  EXPECT_EQ(page->footer()->text(),
            QStringLiteral("기준 폴더: ~/proj (선택한 세션). 프로젝트 설정은 이 폴더의 .quv/에서 읽습니다."));
  ASSERT_EQ(page->problemTexts().size(), 1u);
  EXPECT_TRUE(page->problems()->isVisible());
  EXPECT_EQ(page->projectFile()->status()->text(), QStringLiteral("있음"));
  EXPECT_EQ(page->localFile()->status()->text(), QStringLiteral("없음"));
  EXPECT_TRUE(page->localFile()->button()->isHidden()) << "a project file is never created here";
  EXPECT_EQ(page->projectFile()->title(), QStringLiteral("프로젝트 (공유)"));
  // Either form is accepted, since a long path may be shortened with an ellipsis to fit.
  EXPECT_TRUE(page->projectFile()->path()->text().startsWith(QStringLiteral("~/proj/")) ||
              page->projectFile()->path()->text().contains(QStringLiteral("…")));

  // The file check runs at every refresh; problems go when the file is mended.
  write(std::filesystem::path(meta.cwd) / ".quv/config.json", "{}");
  write(std::filesystem::path(meta.cwd) / ".quv/config.local.json", "{}");
  model->settingsChanged();
  settle();
  EXPECT_EQ(page->problemTexts(), std::vector<std::string>{});
  EXPECT_TRUE(page->problems()->isHidden());
  EXPECT_EQ(page->localFile()->status()->text(), QStringLiteral("있음"));
}

TEST_F(LayeredFixture, TheFooterShortensOnlyAWholeHomeFolder) {
  // A sibling folder whose name starts with the home's name keeps its whole path.
  const std::filesystem::path sibling = t->home.path().string() + "2";
  std::filesystem::create_directories(sibling);
  // Done by hand because newSession puts its folders inside the home.
  EXPECT_TRUE(FolderTrust(t->env.paths.dataRoot, t->env.home).remember(sibling.string()));
  Workspace workspace{SessionStore(t->env.paths.dataRoot)};
  const SessionMeta meta = *workspace.newSession(sibling, "model", PermissionMode::defaultMode);
  make().setSelectedID(meta.id);
  open();
  settle();
  EXPECT_EQ(page->footer()->text().toStdString(),
            "기준 폴더: " + meta.cwd + " (선택한 세션). 프로젝트 설정은 이 폴더의 .quv/에서 읽습니다.");
  // The folder lies beside the temporary home and not in it, so the test removes it itself.
  std::filesystem::remove_all(sibling);
}

TEST_F(LayeredFixture, CreatingTheUserFileWritesAnEmptyObjectPrivately) {
  make();
  open();
  settle();
  SettingsFileRow* file = page->userFile();
  EXPECT_EQ(file->status()->text(), QStringLiteral("없음"));
  EXPECT_EQ(file->button()->text(), QStringLiteral("만들기"));
  file->button()->click();
  // Nothing is pumped between the click and the checks: the file, its mode, the open request and
  // the row's new texts must be there when the click returns.
  EXPECT_EQ(userText(), "{}\n");
  struct stat info {};
  ASSERT_EQ(::stat(userPath().c_str(), &info), 0);
  // The mask also covers the set-id and sticky bits, so the mode must be exactly read and write
  // for the owner.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(t->opener->urls.size(), 1u);
  EXPECT_EQ(file->status()->text(), QStringLiteral("있음"));
  EXPECT_EQ(file->button()->text(), QStringLiteral("열기"));
}

TEST_F(LayeredFixture, CreateNeverWritesThroughALink) {
  make();
  open();
  settle();
  const auto target = t->home.path() / "elsewhere.json";
  std::filesystem::create_directories(userPath().parent_path());
  // The target is missing, so the row takes the user file for absent and its button still tries to
  // create it.
  std::filesystem::create_symlink(target, userPath());
  // Called directly, so the row sees the link without an event loop turn.
  page->refresh();
  EXPECT_EQ(page->userFile()->status()->text(), QStringLiteral("없음"));
  page->userFile()->button()->click();
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(std::filesystem::is_symlink(userPath()));
  // A refused creation opens nothing, so the link's target is not handed to the opener either.
  EXPECT_EQ(t->opener->urls, std::vector<std::string>{});
}

TEST_F(LayeredFixture, RowsOnlyShowsTheRowsAlone) {
  make();
  // The update items stand in for a list that another page embeds, passed here with no value
  // given.
  open(true, SettingItem::update(std::nullopt));
  settle();
  EXPECT_EQ(page->footer(), nullptr);
  EXPECT_EQ(page->userFile(), nullptr);
  EXPECT_EQ(page->findChildren<FormSection*>().size(), 0);
  // One row view for each item passed in, with no section, footer or file row around them.
  EXPECT_EQ(page->findChildren<SettingRowView*>().size(), SettingItem::update(std::nullopt).size());
}

}  // namespace
}  // namespace quv::app
