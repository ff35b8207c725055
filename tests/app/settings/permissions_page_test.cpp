// The permissions page over real settings files: adding and removing rules in each scope, the failures the
// form shows, which sections appear, the trusted folders and the decision log.
#include "app/settings/permissions_settings.h"

#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QToolButton>

#include "app/settings/permission_log_section.h"
#include "app/settings/rule_row.h"
#include "app/settings/trusted_folders_section.h"
#include "core/settings/app_settings_file.h"
#include "core/settings/folder_trust.h"
#include "engine/base/files.h"
#include "support/app/event_loop.h"
#include "support/app/recording_notifier.h"
#include "support/app/test_env.h"
#include "support/app/tiny_files.h"

namespace quv::app {
namespace {

using Texts = std::vector<std::string>;
using Scope = PermissionsSettings::Scope;

// One shown section: its header, then one line per row ("허용 Read -" with " -" for a remove button), or the
// empty text.
struct Shown {
  // Holds "!" for the bad-rules warning, which is not a FormSection and so has no header to read.
  std::string header;
  Texts rows;
  friend bool operator==(const Shown&, const Shown&) = default;
  friend void PrintTo(const Shown& s, std::ostream* out) {
    *out << s.header << " {";
    for (const auto& r : s.rows) *out << " [" << r << "]";
    *out << " }";
  }
};

// Walks only the direct children of the rules area and keeps their order, so comparing the result
// checks which sections exist, which are missing, and the order they come in.
std::vector<Shown> shown(const PermissionsSettings& page) {
  std::vector<Shown> sections;
  for (auto* child : page.rulesArea()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // The warning is known by its object name and handled before the cast below, which would drop
    // it.
    if (child->objectName() == QLatin1String("badRules")) {
      sections.push_back({"!", {child->findChild<QLabel*>(QStringLiteral("badRulesText"))->text().toStdString()}});
      continue;
    }
    auto* section = qobject_cast<FormSection*>(child);
    if (!section) continue;
    Shown s{section->header().toStdString(), {}};
    for (auto* row : section->findChildren<RuleRow*>()) {
      // The " -" rests on removeButton() being non-null, so a row the user cannot remove reads
      // differently from one that can go.
      s.rows.push_back(row->badge()->text().toStdString() + " " + row->rule().toStdString() +
                       (row->removeButton() ? " -" : ""));
    }
    // The empty text is added after the rows, so a section that wrongly showed both would give an
    // extra entry and fail the comparison.
    if (auto* none = section->findChild<QLabel*>(QStringLiteral("empty"))) s.rows.push_back(none->text().toStdString());
    sections.push_back(std::move(s));
  }
  return sections;
}

// Returns the first exact match or null. Look the row up again after each change instead of
// keeping the pointer, as the removal test does.
RuleRow* rowOf(const PermissionsSettings& page, std::string_view header, std::string_view badge, std::string_view rule) {
  for (auto* section : page.rulesArea()->findChildren<FormSection*>(Qt::FindDirectChildrenOnly)) {
    if (section->header().toStdString() != header) continue;
    for (auto* row : section->findChildren<RuleRow*>()) {
      if (row->badge()->text().toStdString() == badge && row->rule().toStdString() == rule) return row;
    }
  }
  return nullptr;
}

// These headers are compared as whole strings in shown() results and in rowOf(), so a changed
// header in the page must be changed here too.
const std::string sessionHeader = "이 세션 (앱을 끄면 사라짐)";
const std::string grantsHeader = "이 세션 동안 허용 (승인 창에서)";
const std::string projectHeader = "이 프로젝트 (.quv/config.local.json)";
const std::string userHeader = "모든 프로젝트 (앱 settings.json)";
const std::string managedHeader = "관리자 설정 (바꿀 수 없음)";

// Tests first write files, then call make(), then open(). Members are destroyed in reverse order,
// so the page goes before the model and view it refers to, and those go before the environment.
struct PageFixture : testing::Test {
  std::unique_ptr<test::TestEnv> t = test::makeTestEnv();
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  std::unique_ptr<AppModel> model;
  std::unique_ptr<PermissionsSettings> page;

  // Points the managed settings into the test's home before make() hands the environment to the
  // model.
  PageFixture() { t->env.paths.managedSettings = t->home.path() / "etc" / "managed-settings.json"; }
  ~PageFixture() override {
    // Drops the page while the model, view and environment are still alive, then runs the event
    // loop so that work already queued can finish before they go too.
    page.reset();
    test::pumpTurns(2);
  }
  // A session in a trusted folder of the home.
  SessionMeta newSession(const std::string& folder, bool trusted = true) const {
    const auto path = t->home.path() / folder;
    std::filesystem::create_directories(path);
    if (trusted) {
      // EXPECT and not ASSERT, because a failing ASSERT does a plain return, which does not
      // compile in a function that returns a value.
      EXPECT_TRUE(FolderTrust(t->env.paths.dataRoot, t->env.home).remember(path.string()));
    }
    // Works on the data root directly and not through the model, so a session can be made before
    // make() or, as in the counting test, while the page is open.
    Workspace workspace{SessionStore(t->env.paths.dataRoot)};
    return *workspace.newSession(path, "model", PermissionMode::defaultMode);
  }
  AppModel& make() {
    model = std::make_unique<AppModel>(t->env);
    return *model;
  }
  PermissionsSettings& open() {
    // Dereferences the model, so make() must have run first.
    page = std::make_unique<PermissionsSettings>(*model, *view);
    page->resize(700, 900);
    page->show();
    return *page;
  }
  // Returns void so that ASSERT_TRUE can be used. A failure there ends this helper, not the
  // calling test.
  void managed(std::string_view json) const {
    std::filesystem::create_directories(t->env.paths.managedSettings.parent_path());
    ASSERT_TRUE(files::writeAtomically(t->env.paths.managedSettings, json, 0644));
  }
  // Gives a new object on each call, so an expectation does not lean on one created before the
  // page wrote the file.
  AppSettingsFile userFile() const { return AppSettingsFile(t->env.paths.dataRoot); }
  void type(const QString& text) const {
    // Replaces the whole text at once, so outer blanks and tabs reach the page exactly as given.
    page->field()->setText(text);
    QTest::keyClick(page->field(), Qt::Key_Return);
  }
  void pick(RuleList list, Scope scope) const {
    // The enum values serve as the button ids in both groups. An enum value without a button of
    // that id would give a null pointer here.
    page->listPicker()->group()->button(int(list))->click();
    page->scopePicker()->group()->button(int(scope))->click();
  }
};

TEST_F(PageFixture, AddInEachScopeLandsWhereItBelongsAndShowsUnderItsHeader) {
  const SessionMeta meta = newSession("proj");
  make().setSelectedID(meta.id);
  open();
  EXPECT_EQ(page->scope(), Scope::project);
  EXPECT_EQ(page->list(), RuleList::allow);
  EXPECT_TRUE(page->listPicker()->group()->exclusive());

  pick(RuleList::ask, Scope::project);
  type(QStringLiteral("Bash(npm run test:*)"));
  pick(RuleList::deny, Scope::session);
  // The blanks and the tab are trimmed before storing: the session's deny list below holds plain
  // "WebFetch".
  type(QStringLiteral("  WebFetch\t"));
  pick(RuleList::allow, Scope::user);
  type(QStringLiteral("Read(src/**)"));
  EXPECT_EQ(page->error(), std::nullopt);
  EXPECT_EQ(page->field()->text(), QString());
  EXPECT_EQ(page->list(), RuleList::allow) << "the pickers keep their choice";
  EXPECT_EQ(page->scope(), Scope::user);

  // Session rules live in the model's state under the session id, while the project and user rules
  // are read back from their files.
  EXPECT_EQ(model->state().sessionRules->at(meta.id).deny, Texts{"WebFetch"});
  EXPECT_EQ(AppSettingsFile::projectLocal(meta.cwd).rules(RuleList::ask).value(), Texts{"Bash(npm run test:*)"});
  EXPECT_EQ(userFile().rules(RuleList::allow).value(), Texts{"Read(src/**)"});
  // The grants and managed sections have nothing to show here, and the comparison also proves that
  // they are absent.
  EXPECT_EQ(shown(*page), (std::vector<Shown>{{sessionHeader, {"거부 WebFetch -"}},
                                              {projectHeader, {"묻기 Bash(npm run test:*) -"}},
                                              {userHeader, {"허용 Read(src/**) -"}}}));
  // The same rule in two lists gives two rows; the same rule twice in one list stays one.
  pick(RuleList::deny, Scope::user);
  type(QStringLiteral("Read(src/**)"));
  pick(RuleList::allow, Scope::user);
  type(QStringLiteral("Read(src/**) "));
  EXPECT_EQ(page->field()->text(), QString()) << "a duplicate add still succeeds";
  EXPECT_EQ(userFile().rules(RuleList::allow).value(), Texts{"Read(src/**)"});
  // The user section is the last one here because no managed settings were written.
  EXPECT_EQ(shown(*page).back(), (Shown{userHeader, {"허용 Read(src/**) -", "거부 Read(src/**) -"}}));
}

TEST_F(PageFixture, FailuresShowTheExactTextAndKeepWhatWasTyped) {
  const SessionMeta meta = newSession("proj");
  make();
  open();
  // No session: the button is off for the session and the project, but Return still runs Add.
  page->field()->setText(QStringLiteral("Read"));
  // The field already has text, so only the missing session can be what keeps the button off.
  EXPECT_FALSE(page->addButton()->isEnabled());
  QTest::keyClick(page->field(), Qt::Key_Return);
  EXPECT_EQ(page->error(), "세션을 고르세요");
  EXPECT_EQ(page->errorLabel()->text(), QStringLiteral("세션을 고르세요"));
  EXPECT_EQ(page->field()->text(), QStringLiteral("Read"));
  // The user scope needs no session, so the same text now turns the button on.
  pick(RuleList::allow, Scope::user);
  EXPECT_TRUE(page->addButton()->isEnabled());

  // Malformed, quoted untrimmed; an empty field on Return too.
  const struct {
    QString typed;
    std::string error;
  } malformed[] = {
      {QStringLiteral(" Bash(ls "), "잘못된 권한 규칙입니다: \" Bash(ls \" (도구 이름, 또는 도구(대상) 꼴)"},
      {QString(), "잘못된 권한 규칙입니다: \"\" (도구 이름, 또는 도구(대상) 꼴)"},
      {QStringLiteral(" \t "), "잘못된 권한 규칙입니다: \" \t \" (도구 이름, 또는 도구(대상) 꼴)"},
  };
  for (const auto& c : malformed) {
    page->field()->setText(c.typed);
    // The first case has visible text, so the button check covers just the two blank ones.
    if (c.typed.trimmed().isEmpty()) {
      EXPECT_FALSE(page->addButton()->isEnabled());
    }
    QTest::keyClick(page->field(), Qt::Key_Return);
    EXPECT_EQ(page->error(), c.error);
    EXPECT_EQ(page->field()->text(), c.typed);
  }

  // A list that is no array.
  ASSERT_TRUE(files::writeAtomically(userFile().url(), R"json({"permissions": {"allow": "Read"}})json"));
  // "Grep" is a well-formed rule, so this failure comes from the file, where allow is a string.
  type(QStringLiteral("Grep"));
  EXPECT_EQ(page->error(),
            userFile().url().string() + "의 permissions.allow가 목록이 아닙니다. 파일을 직접 고치세요");
  EXPECT_EQ(page->field()->text(), QStringLiteral("Grep"));
  EXPECT_FALSE(page->errorLabel()->isHidden());
  // The next good add clears the failure; a change of the model keeps it.
  model->settingsChanged();
  EXPECT_TRUE(page->error().has_value());
  pick(RuleList::deny, Scope::user);
  // The file still has the broken allow entry, but deny is merely absent, so adding to deny works.
  type(QStringLiteral("Grep"));
  EXPECT_EQ(page->error(), std::nullopt);
  EXPECT_TRUE(page->errorLabel()->isHidden());
  (void)meta;
}

TEST_F(PageFixture, RemovalInEachScopeAndTheRowsWithoutButtons) {
  const SessionMeta meta = newSession("proj");
  managed(R"json({"permissions": {"deny": ["Bash(rm:*)"]}})json");
  // The grant is stored in the session's metadata on disk before make(), so the model finds it
  // when it loads the session.
  ASSERT_TRUE(SessionStore(t->env.paths.dataRoot).updateMeta(meta, [](SessionMeta& m) {
    m.sessionAllowedTools = {"Bash(git:*)"};
  }));
  make().setSelectedID(meta.id);
  // No scope means the session itself: this rule appears under the session header below.
  ASSERT_EQ(model->addRule("Glob", RuleList::allow, std::nullopt), std::nullopt);
  ASSERT_EQ(model->addRule("Edit", RuleList::ask, RuleScope::project), std::nullopt);
  ASSERT_EQ(model->addRule("Read", RuleList::deny, RuleScope::user), std::nullopt);
  open();
  EXPECT_EQ(shown(*page), (std::vector<Shown>{{sessionHeader, {"허용 Glob -"}},
                                              {grantsHeader, {"허용 Bash(git:*) -"}},
                                              {projectHeader, {"묻기 Edit -"}},
                                              {userHeader, {"거부 Read -"}},
                                              {managedHeader, {"거부 Bash(rm:*)"}}}));

  // A grant stays while the session runs.
  model->state().runs.modify([&](auto& runs) { runs[meta.id] = std::make_shared<SessionRun>(meta.id, t->clock->now()); });
  rowOf(*page, grantsHeader, "허용", "Bash(git:*)")->removeButton()->click();
  test::pumpTurns(2);
  // The row is looked up afresh, since the click may have led the page to rebuild its rows.
  EXPECT_NE(rowOf(*page, grantsHeader, "허용", "Bash(git:*)"), nullptr);
  // With the run gone, the loop below can remove the very grant that was refused a moment ago.
  model->state().runs.modify([&](auto& runs) { runs.clear(); });

  // The managed rule is left out because its row has no remove button to click.
  const std::vector<std::tuple<std::string, std::string, std::string>> removals{
      {sessionHeader, "허용", "Glob"}, {grantsHeader, "허용", "Bash(git:*)"}, {projectHeader, "묻기", "Edit"},
      {userHeader, "거부", "Read"}};
  for (const auto& [header, badge, rule] : removals) {
    RuleRow* row = rowOf(*page, header, badge, rule);
    ASSERT_NE(row, nullptr) << header;
    row->removeButton()->click();
    // Lets the page finish with this removal before the next row is looked up.
    test::pumpTurns(2);
  }
  // The emptied grants section disappears, while the session, project and user sections stay with
  // their empty text.
  EXPECT_EQ(shown(*page), (std::vector<Shown>{{sessionHeader, {"규칙 없음"}},
                                              {projectHeader, {"규칙 없음"}},
                                              {userHeader, {"규칙 없음"}},
                                              {managedHeader, {"거부 Bash(rm:*)"}}}));
  EXPECT_EQ(model->selectedMeta()->sessionAllowedTools, Texts{});
  EXPECT_EQ(AppSettingsFile::projectLocal(meta.cwd).rules(RuleList::ask).value(), Texts{});
  EXPECT_EQ(userFile().rules(RuleList::deny).value(), Texts{});
}

TEST_F(PageFixture, WithoutASessionOnlyTheAppWideSectionsAndTheBadRulesWarning) {
  newSession("proj");
  managed(R"json({"permissions": {"allow": ["Bash("]}})json");
  ASSERT_TRUE(files::writeAtomically(userFile().url(), R"json({"permissions": {"allow": ["Read", "Edit(x"], "deny": ["(*)"]}})json"));
  make();
  open();
  // The warning names "Bash(" from the managed allow list and "(*)" from the user deny list, but
  // not "Edit(x" from the user allow list. All three still get a row, and the two user rows can be
  // removed.
  EXPECT_EQ(shown(*page), (std::vector<Shown>{{"!", {"읽을 수 없는 규칙이 있어 실행이 멈춥니다: Bash(, (*)"}},
                                              {userHeader, {"허용 Read -", "허용 Edit(x -", "거부 (*) -"}},
                                              {managedHeader, {"허용 Bash("}}}))
      << "no session, grant or project section";
  EXPECT_FALSE(page->trustedFolders()->isHidden());
  EXPECT_FALSE(page->permissionLog()->isHidden());
  // The row for the selected session is hidden without a selection, though counting all sessions
  // stays available.
  EXPECT_TRUE(page->permissionLog()->mineRow()->isHidden());
  EXPECT_FALSE(page->permissionLog()->countButton()->isHidden());
}

TEST_F(PageFixture, TrustedFoldersRemoveEveryCopyAndClearAll) {
  make();
  // Built from the same data root and home as the model, so path() is the file the section reads
  // and writes.
  const FolderTrust trust(t->env.paths.dataRoot, t->env.home);
  ASSERT_TRUE(files::writeAtomically(trust.path(), R"json({"trusted": ["/srv/a", "/srv/b", "/srv/a"]})json"));
  open();
  TrustedFoldersSection& section = *page->trustedFolders();
  EXPECT_EQ(section.folders(), (Texts{"/srv/a", "/srv/b", "/srv/a"}));
  auto rows = section.findChildren<QWidget*>(QStringLiteral("folderRow"));
  ASSERT_EQ(rows.size(), 3);
  // One click on the first "/srv/a" row takes out both copies, leaving "/srv/b" in the section and
  // in the file. The pointers in rows must not be used after this.
  rows[0]->findChild<QToolButton*>(QStringLiteral("remove"))->click();
  EXPECT_EQ(section.folders(), Texts{"/srv/b"});
  EXPECT_EQ(trust.list(), Texts{"/srv/b"});
  // Gone already elsewhere: nothing written, no error, the list read again.
  ASSERT_TRUE(files::writeAtomically(trust.path(), R"json({"trusted": ["/srv/c"]})json"));
  // The section still lists "/srv/b" at this point, while the file holds only "/srv/c".
  section.remove("/srv/b");
  EXPECT_EQ(section.error(), std::nullopt);
  EXPECT_EQ(section.folders(), Texts{"/srv/c"});
  section.clearAllButton()->click();
  test::pumpTurns(2);
  EXPECT_EQ(section.folders(), Texts{});
  // An empty list has no clear button, so callers must expect null here.
  EXPECT_EQ(section.clearAllButton(), nullptr);
  EXPECT_EQ(section.findChild<QLabel*>(QStringLiteral("empty"))->text(), QStringLiteral("신뢰한 폴더 없음"));
}

TEST_F(PageFixture, AFailedTrustWriteShowsTheErrorAndTheReReadList) {
  make();
  const FolderTrust trust(t->env.paths.dataRoot, t->env.home);
  ASSERT_TRUE(files::writeAtomically(trust.path(), R"json({"trusted": ["/srv/a", "/srv/b"]})json"));
  open();
  TrustedFoldersSection& section = *page->trustedFolders();
  {
    // Writes of the trust file fail while this object lives. The block ends it before the later
    // remove(), which has to succeed.
    test::TinyFiles tiny;
    section.clearAllButton()->click();
  }
  ASSERT_TRUE(section.error().has_value());
  // Only the fixed beginning is checked, as the rest of the message depends on the reason for the
  // failure.
  EXPECT_TRUE(section.error()->starts_with("신뢰 목록을 저장하지 못했습니다: ")) << *section.error();
  EXPECT_EQ(section.folders(), (Texts{"/srv/a", "/srv/b"}));
  EXPECT_EQ(section.findChild<QLabel*>(QStringLiteral("error"))->text().toStdString(), *section.error());
  // The next good change clears it; a reload alone does not.
  section.reload();
  EXPECT_TRUE(section.error().has_value());
  section.remove("/srv/a");
  EXPECT_EQ(section.error(), std::nullopt);
  EXPECT_EQ(section.folders(), Texts{"/srv/b"});
}

// Holds the reads of one session on the worker until released.
struct StatsGate {
  // Shared between the test and the gate function, so a worker still inside the gate keeps the
  // lock and condition alive even if the StatsGate is gone.
  struct State {
    std::mutex lock;
    std::condition_variable changed;
    // Set it before the gate is given to the model, because the test writes it without taking the
    // lock.
    std::string held;
    bool entered = false, released = false;
  };
  std::shared_ptr<State> state = std::make_shared<State>();
  std::function<void(const std::string&)> gate() {
    return [s = state](const std::string& id) {
      std::unique_lock guard(s->lock);
      // Other sessions pass straight through. They are not blocked by a held read, since waiting
      // on the condition gives up the lock.
      if (id != s->held) return;
      s->entered = true;
      s->changed.notify_all();
      // The time limit keeps a failed test from blocking the worker forever. As released is never
      // reset, a read of the held session that comes after release() does not wait.
      s->changed.wait_for(guard, std::chrono::seconds(60), [&] { return s->released; });
    };
  }
  bool waitEntered() {
    std::unique_lock guard(state->lock);
    // The condition is checked before sleeping, so a worker that arrived earlier is not missed.
    // False means none came within 30 seconds.
    return state->changed.wait_for(guard, std::chrono::seconds(30), [&] { return state->entered; });
  }
  void release() {
    std::lock_guard guard(state->lock);
    state->released = true;
    state->changed.notify_all();
  }
  // Also frees the worker when a failed ASSERT leaves the test early. A local gate is destroyed
  // before the fixture's model.
  ~StatsGate() { release(); }
};

TEST_F(PageFixture, TheLogShowsTheSelectedSessionAndNeverAnOlderSelectionsAnswer) {
  const SessionMeta slow = newSession("a"), quick = newSession("b");
  SessionStore store(t->env.paths.dataRoot);
  ASSERT_TRUE(store.append(SessionEvent::permission("Bash", "allow", "rule"), slow.id));
  ASSERT_TRUE(store.append(SessionEvent::permission("Bash", "ask", "user", "once"), quick.id));
  StatsGate gate;
  gate.state->held = slow.id;
  make();
  // Installed before the selection and the page, so the first read of the slow session already
  // meets the gate.
  model->state().readGate = gate.gate();
  model->setSelectedID(slow.id);
  open();
  PermissionLogSection& log = *page->permissionLog();
  EXPECT_EQ(log.mineValue()->text(), QStringLiteral("…"));
  // Makes sure the slow read has really begun before the selection changes. Otherwise there might
  // be no older answer to drop.
  ASSERT_TRUE(gate.waitEntered());
  model->setSelectedID(quick.id);
  EXPECT_EQ(log.mineValue()->text(), QStringLiteral("…"));
  ASSERT_TRUE(test::pumpUntil([&] { return log.mine().has_value(); }));
  // The single event is a question the user approved: 1 asked, 1 approved, so 1/1 gives 100.0%.
  // The slow session's log has a rule's allow instead, so its answer would read differently.
  const QString quickSummary = QStringLiteral("허용 0, 거절 0, 물음 1(승인 1, 거절 0) · 승인율 100.0% (1/1)");
  EXPECT_EQ(log.mineValue()->text(), quickSummary);
  // Released only after the quick summary is shown, so the slow answer arrives last and would
  // overwrite it if it were accepted.
  gate.release();
  test::pumpTurns(20);
  EXPECT_EQ(log.mineValue()->text(), quickSummary) << "the older read's answer is dropped";
}

TEST_F(PageFixture, CountingAllSessionsShowsTwelveToolsAndCountsAgain) {
  const SessionMeta meta = newSession("a");
  SessionStore store(t->env.paths.dataRoot);
  // Thirteen tools are one more than the table shows. Starting at 100 keeps the names equally
  // long, so T100 to T112 sort the same as text and as numbers.
  for (int tool = 0; tool < 13; ++tool) {
    ASSERT_TRUE(store.append(SessionEvent::permission("T" + std::to_string(100 + tool), "allow", "rule"), meta.id));
  }
  make();
  open();
  PermissionLogSection& log = *page->permissionLog();
  EXPECT_TRUE(log.allRow()->isHidden());
  EXPECT_EQ(log.countButton()->text(), QStringLiteral("모든 세션 세기"));
  log.countButton()->click();
  // Checked before the event loop runs, so the click itself must set the counting state and turn
  // the button off.
  EXPECT_TRUE(log.counting());
  EXPECT_FALSE(log.countButton()->isEnabled());
  ASSERT_TRUE(test::pumpUntil([&] { return !log.counting(); }));
  EXPECT_EQ(log.countButton()->text(), QStringLiteral("다시 세기"));
  EXPECT_TRUE(log.countButton()->isEnabled());
  EXPECT_EQ(log.allLabel()->text(), QStringLiteral("모든 세션 (1개)"));
  auto* rows = log.tools()->model();
  ASSERT_EQ(rows->rowCount(), 12);
  EXPECT_EQ(rows->index(0, 0).data().toString(), QStringLiteral("T100"));
  EXPECT_EQ(rows->index(11, 0).data().toString(), QStringLiteral("T111")) << "T112 is the thirteenth";
  // Each tool has one event, allowed by a rule, so it counts as allowed and not as approved by the
  // user.
  EXPECT_EQ(rows->index(0, 1).data().toString(), QStringLiteral("허용 1 · 거절 0 · 승인 0 · 물음 거절 0"));

  const SessionMeta other = newSession("b");
  ASSERT_TRUE(store.append(SessionEvent::permission("Bash", "deny", "rule"), other.id));
  // The second session was made after the first count, so the new total of 2 shows that the
  // sessions are read again.
  log.countButton()->click();
  ASSERT_TRUE(test::pumpUntil([&] { return !log.counting(); }));
  EXPECT_EQ(log.allLabel()->text(), QStringLiteral("모든 세션 (2개)"));

  // A count the section does not live to see is dropped.
  log.countButton()->click();
  // Destroys the section right after the click, while the model lives on. The turns that follow
  // give a late result the chance to arrive with no section left to take it.
  page.reset();
  test::pumpTurns(20);
}

}  // namespace
}  // namespace quv::app
