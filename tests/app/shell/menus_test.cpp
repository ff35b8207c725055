/*
 * Checks the menu bar of the running shell: which items are enabled, what they are called, and
 * what their keys do. MenuRig opens real sessions in a temporary folder while the account,
 * dispatch and models are recorded fakes that the tests write directly. Those writes need
 * menus().refresh() before the enabled states are read, and an item must be enabled before its
 * shortcut can work. Effects are read from the preferences, the model's state, the updater or the
 * topics' log.
 */
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QMenuBar>

#include "app/model/sessions/state/model_texts.h"
#include "app/shell/shell_texts.h"
#include "core/settings/app_preferences.h"
#include "core/settings/quv_strings.h"
#include "shell_fixture.h"
#include "support/temp_dir.h"

namespace quv::test {
namespace {

using app::AppMenus;

struct MenuRig : ShellRig {
  // The window is shown from the start because the tests send their shortcuts to it.
  MenuRig() { show(); }
  AppMenus& menus() { return app->menus(); }
  app::SessionsAndRuns& s() { return app->model().state(); }
  // Creates a session in a folder of its own and waits until it is open and shown.
  std::string openSession() {
    app->model().createSession(folder.path());
    // Creation finishes over several turns, so both conditions are awaited; after that the
    // selection holds the new id, which the double dereference below relies on.
    pumpUntil([&] { return app->model().selectedIsOpen() && !app->model().isOpening(); });
    return **s().selectedID;
  }
  TempDir folder;
};

TEST(Menus, EnabledStatesFollowTheAccountTheSelectionAndTheRun) {
  struct Row {
    const char* name;
    bool signedIn, dispatch, select, close, running, compacting;
    // settings/new/panes, compact, clear, context, goal, status and details, dispatch items
    bool general, compact, clear, context, goal, status, dispatchItems;
  };
  // Six inputs come first, then seven expected results. For "an open session" the clear, context,
  // goal and status items are on, while dispatch items stay off. Compact is off in every row
  // because no model is listed; the next test covers when it turns on.
  const Row rows[] = {
      {"signed out", false, true, true, false, false, false, false, false, false, false, false, false, false},
      {"signed in, nothing selected", true, false, false, false, false, false, true, false, false, false, false,
       true, false},
      {"dispatch set up", true, true, false, false, false, false, true, false, false, false, false, true, true},
      {"an open session", true, false, true, false, false, false, true, false, true, true, true, true, false},
      {"a closed selection", true, false, true, true, false, false, true, false, false, true, false, true, false},
      {"running", true, false, true, false, true, false, true, false, false, true, true, true, false},
      {"compacting", true, false, true, false, false, true, true, false, false, true, true, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets a rig of its own, so sessions and flags from one row cannot colour the next.
    MenuRig rig;
    *rig.topics.signedIn = row.signedIn;
    *rig.topics.dispatchSession = row.dispatch;
    if (row.select) {
      const std::string id = rig.openSession();
      if (row.close) {
        rig.app->model().closeSession(id);
        // Selects the session again after closing it, which gives the state the row is about: a
        // selection that is not open.
        rig.app->model().setSelectedID(id);
      }
      if (row.running) {
        // The entry for the id is enough to count as running, even though its value is null.
        rig.s().runs.modify([&](auto& runs) { runs[id] = nullptr; });
      }
      if (row.compacting) rig.s().isCompacting = true;
    }
    rig.menus().refresh();
    AppMenus& m = rig.menus();
    // Checking for updates and quitting do not depend on the row: both stay available even when
    // signed out.
    EXPECT_TRUE(m.update->isEnabled());
    EXPECT_TRUE(m.quit->isEnabled());
    for (QAction* action : {m.settings, m.newSession, m.terminal, m.browser}) {
      EXPECT_EQ(action->isEnabled(), row.general) << action->objectName().toStdString();
    }
    EXPECT_EQ(m.compact->isEnabled(), row.compact);
    EXPECT_EQ(m.clear->isEnabled(), row.clear);
    EXPECT_EQ(m.context->isEnabled(), row.context);
    EXPECT_EQ(m.goal->isEnabled(), row.goal);
    EXPECT_EQ(m.status->isEnabled(), row.status);
    EXPECT_EQ(m.details->isEnabled(), row.status);
    for (QAction* action : {m.inbox, m.dispatchSessions, m.workgroup}) {
      EXPECT_EQ(action->isEnabled(), row.dispatchItems) << action->objectName().toStdString();
    }
  }
}

TEST(Menus, CompactFollowsWhetherTheSessionCanBeCompacted) {
  MenuRig rig;
  *rig.topics.signedIn = true;
  rig.openSession();
  rig.menus().refresh();
  EXPECT_FALSE(rig.menus().compact->isEnabled());  // no model to summarise with
  QuvModel model;
  model.id = "m1";
  // The one model added here is the only change between the two checks, so it alone turns the item
  // from disabled to enabled. Signing out then disables it again, though the model and the session
  // are still there.
  rig.topics.models->push_back(model);
  rig.menus().refresh();
  EXPECT_TRUE(rig.menus().compact->isEnabled());
  *rig.topics.signedIn = false;
  rig.menus().refresh();
  EXPECT_FALSE(rig.menus().compact->isEnabled());
}

TEST(Menus, TitlesAndKeys) {
  MenuRig rig;
  AppMenus& m = rig.menus();
  struct Row {
    QAction* action;
    const char* title;
    QKeySequence keys;
  };
  // Kept in a named string because the rows store only its c_str() pointer, which has to stay
  // valid until the loop is done.
  const std::string update = QuvStrings::t("desktop.mac.update.menuCheck");
  // An empty key sequence is an expectation too: those items must have no shortcut. The terminal
  // and browser titles are the "열기" (open) ones, as a new rig has both panes hidden.
  const Row rows[] = {
      {m.about, "quv 정보", {}},
      {m.update, update.c_str(), {}},
      {m.settings, "설정…", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
      {m.quit, "quv 종료", QKeySequence(Qt::CTRL | Qt::Key_Q)},
      {m.newSession, "새 세션…", QKeySequence(Qt::CTRL | Qt::Key_N)},
      {m.terminal, "터미널 열기", QKeySequence(Qt::CTRL | Qt::Key_QuoteLeft)},
      {m.browser, "브라우저 열기", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B)},
      {m.compact, "대화 압축…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K)},
      {m.clear, "대화 지우기", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K)},
      {m.details, "생각·도구 결과 모두 펼치기", QKeySequence(Qt::CTRL | Qt::Key_O)},
      {m.context, "컨텍스트와 사용량…", {}},
      {m.goal, "목표(Goal)…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G)},
      {m.status, "상태와 진단…", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I)},
      {m.inbox, "받은 요청…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)},
      {m.dispatchSessions, "활성 세션과 보내기…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D)},
      {m.workgroup, "워크그룹…", {}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.action->text().toStdString(), row.title);
    EXPECT_EQ(row.action->shortcut(), row.keys) << row.title;
  }
  QStringList menus;
  for (QAction* action : rig.app->window().menuBar()->actions()) menus << action->text();
  EXPECT_EQ(menus, (QStringList{"quv", "파일", "보기", "대화", "디스패치"}));
  // The table compares the item with the same lookup that this string came from; only this line
  // pins the actual wording.
  EXPECT_EQ(update, "업데이트 확인…");
}

TEST(Menus, TheKeysDoWhatTheItemsSay) {
  MenuRig rig;
  *rig.topics.signedIn = true;
  *rig.topics.dispatchSession = true;
  rig.openSession();
  // The dispatch flag and the open session have to be in the menus before any key is sent, since a
  // disabled action ignores its shortcut.
  rig.menus().refresh();
  QWidget& window = rig.app->window();
  // A lambda, so that each call reads the store afresh instead of a value taken once.
  const auto prefs = [&] { return rig.t->env.preferences->store().boolean(app_preferences::terminalVisibleKey); };

  QTest::keyClick(&window, Qt::Key_QuoteLeft, Qt::ControlModifier);
  EXPECT_EQ(prefs(), true);
  // The preference changes as the key is handled, but the title follows a few turns later, so only
  // the title check needs the pumping.
  pumpTurns(3);
  EXPECT_EQ(rig.menus().terminal->text().toStdString(), "터미널 닫기");
  QTest::keyClick(&window, Qt::Key_QuoteLeft, Qt::ControlModifier);
  EXPECT_EQ(prefs(), false);
  pumpTurns(3);
  EXPECT_EQ(rig.menus().terminal->text().toStdString(), "터미널 열기");

  QTest::keyClick(&window, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(rig.t->env.preferences->store().boolean(app_preferences::browserVisibleKey), true);
  QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
  EXPECT_TRUE(*rig.s().detailsExpanded);
  pumpTurns(3);
  EXPECT_EQ(rig.menus().details->text().toStdString(), "생각·도구 결과 접기");
  QTest::keyClick(&window, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(*rig.s().showGoal);
  QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(*rig.s().showStatus);
  // This item has no shortcut, as TitlesAndKeys shows, so it is triggered directly; the same goes
  // for the workgroup item below.
  rig.menus().context->trigger();
  EXPECT_TRUE(*rig.s().showContext);
  QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
  rig.menus().workgroup->trigger();
  // The argument is logged with the call, which proves that each of the three items asks for its
  // own sheet, in the order they were used.
  EXPECT_EQ(rig.topics.log->only({"dispatch.showDispatchSheet"}),
            (std::vector<std::string>{"dispatch.showDispatchSheet(inbox)", "dispatch.showDispatchSheet(sessions)",
                                      "dispatch.showDispatchSheet(workgroup)"}));
  rig.menus().update->trigger();
  EXPECT_TRUE(rig.updater->showSheet());
  QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
  // An assertion and not an expectation, because the next line dereferences the window.
  ASSERT_NE(app::SettingsWindow::current(), nullptr);
  EXPECT_TRUE(app::SettingsWindow::current()->isVisible());

  // Quitting comes last, after everything else has been checked. The rig records the exit as
  // "exit(0)", so the test can wait for that entry and carry on.
  QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_TRUE(pumpUntil([&] { return rig.has("exit(0)"); }));
}

TEST(Menus, TheClearItemClearsTheOpenConversation) {
  MenuRig rig;
  *rig.topics.signedIn = true;
  rig.openSession();
  rig.menus().refresh();
  // A disabled item would ignore the keys and the wait below would merely time out, so this points
  // to the real cause first.
  ASSERT_TRUE(rig.menus().clear->isEnabled());
  QTest::keyClick(&rig.app->window(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
  // Clearing finishes in later turns, so the test waits for the notice that reports it.
  EXPECT_TRUE(pumpUntil([&] { return *rig.s().notice == std::string(app::model_texts::cleared); }));
}

}  // namespace
}  // namespace quv::test
