// The bug-report sheet as the program's own window set-up reaches it: from the settings window's support row
// and its Ctrl+Shift+U (the form first, over the settings window), and as the main window's dispatch sheet
// (the list).
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>

#include "app/model/dispatch/dispatch_model.h"
#include "app/sheets/bug_report_form.h"
#include "app/sheets/bug_sheet.h"
#include "core/settings/settings_tab.h"
#include "program_window.h"

namespace quv::test {
namespace {

// Waits until a sheet under the window is both created and visible. A time-out is recorded as a
// failure but does not stop the test, and the pointer returned may then be null or belong to a
// hidden sheet, so callers assert on it before use.
app::BugSheet* openedOver(QWidget* window) {
  app::BugSheet* sheet = nullptr;
  EXPECT_TRUE(pumpUntil([&] {
    sheet = window->findChild<app::BugSheet*>();
    return sheet != nullptr && sheet->isVisible();
  }));
  return sheet;
}

TEST(BugReach, TheSettingsWindowsSupportRowAndShortcutOpenTheForm) {
  ProgramWindow w(true, true);
  w.start();
  ASSERT_TRUE(pumpUntil([&] { return w.signedIn(); }));
  app::SettingsWindow::open(*w.t->env.preferences, SettingsTab::general);
  pumpTurns(3);
  QWidget* settings = app::SettingsWindow::current();
  ASSERT_NE(settings, nullptr);

  auto* row = settings->findChild<QAbstractButton*>(QStringLiteral("report"));
  ASSERT_NE(row, nullptr);
  QTest::mouseClick(row, Qt::LeftButton);
  app::BugSheet* sheet = openedOver(settings);
  ASSERT_NE(sheet, nullptr);
  // The parent shows where the sheet opened: over the settings window and not over the main one.
  EXPECT_EQ(sheet->parentWidget(), settings);
  EXPECT_TRUE(sheet->writing());
  EXPECT_EQ(sheet->width(), app::BugSheet::narrowWidth);
  EXPECT_NE(sheet->form(), nullptr);
  EXPECT_EQ(placeholdersUnder(sheet, false), std::vector<std::string>{});
  sheet->form()->cancelButton()->click();
  // Cancelling the form leaves the writing state but not the sheet, which still has to be closed
  // by the reject below.
  EXPECT_FALSE(sheet->writing());
  sheet->reject();
  // The old sheet must be gone before the shortcut is tried, or the next search could find it in
  // place of the new one.
  EXPECT_TRUE(pumpUntil([&] { return settings->findChild<app::BugSheet*>() == nullptr; })) << "deleted on close";

  settings->window()->activateWindow();
  QApplication::setActiveWindow(settings->window());
  // A window shortcut fires only in the active window, so the key press has to wait for the
  // activation to take effect.
  ASSERT_TRUE(QTest::qWaitForWindowActive(settings->window()));
  QTest::keyClick(settings, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
  sheet = openedOver(settings);
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->writing());
  sheet->form()->cancelButton()->click();
  sheet->reject();
  // The settings window is reached through a static call and not through w, so the test closes it
  // itself.
  settings->close();
}

TEST(BugReach, TheMainWindowShowsTheListForTheBugsChoice) {
  ProgramWindow w(true, true);
  w.start();
  ASSERT_TRUE(pumpUntil([&] { return w.signedIn(); }));
  // The topic is held under a more general type; the cast reaches the calls that choose a sheet,
  // and a null result means another implementation is in place.
  auto* dispatch = dynamic_cast<app::DispatchModel*>(w.m().topics().dispatch.get());
  ASSERT_NE(dispatch, nullptr);
  dispatch->showDispatchSheet(app::DispatchSheet::bugs);
  // Setting the choice in the model is all the test does to open the sheet; the window has to
  // follow it, which may take some turns of the event loop.
  ASSERT_TRUE(pumpUntil([&] { return w.app->presentations().current() != nullptr; }));
  auto* sheet = qobject_cast<app::BugSheet*>(w.app->presentations().current());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->parentWidget(), &w.app->window());
  EXPECT_FALSE(sheet->writing());
  EXPECT_EQ(sheet->width(), app::BugSheet::wideWidth);
  EXPECT_EQ(placeholdersUnder(sheet, false), std::vector<std::string>{});
  EXPECT_TRUE(pumpUntil([&] { return !sheet->busy(); }));
  QTest::keyClick(sheet, Qt::Key_Escape);
  EXPECT_TRUE(pumpUntil([&] { return w.app->presentations().current() == nullptr; }));
  // Closing by key must also clear the choice in the model, or it would still name a sheet that is
  // no longer shown. The star reads the stored optional itself, so this compares the choice with
  // none.
  EXPECT_EQ(*dispatch->dispatchSheet, std::nullopt);
}

// Signed in personally to a build that carries no dispatch server, the sheet and the greyed dispatch menu say
// that the build has none, not that signing in personally would connect it; signed out, the board's text
// stays.
TEST(BugReach, ABuildWithoutADispatchServerSaysSo) {
  ProgramWindow w(true, true);
  w.start();
  ASSERT_TRUE(pumpUntil([&] { return w.signedIn(); }));
  const std::string noBuildServer = "이 빌드에는 dispatch 서버가 없어 버그 신고 공간과 dispatch에 연결할 수 없습니다";
  auto* dispatch = dynamic_cast<app::DispatchModel*>(w.m().topics().dispatch.get());
  ASSERT_NE(dispatch, nullptr);
  dispatch->showDispatchSheet(app::DispatchSheet::bugs);
  ASSERT_TRUE(pumpUntil([&] { return w.app->presentations().current() != nullptr; }));
  auto* sheet = qobject_cast<app::BugSheet*>(w.app->presentations().current());
  ASSERT_NE(sheet, nullptr);
  // Not being busy is not enough, since that could also hold before the loading has begun; waiting
  // for the error as well makes sure the attempt has ended.
  EXPECT_TRUE(pumpUntil([&] { return !sheet->busy() && sheet->error().has_value(); }));
  EXPECT_EQ(sheet->error(), noBuildServer);
  EXPECT_EQ(sheet->errorLine()->text().toStdString(), noBuildServer);
  QTest::keyClick(sheet, Qt::Key_Escape);
  EXPECT_TRUE(pumpUntil([&] { return w.app->presentations().current() == nullptr; }));

  // Brings the items up to date with the present sign-in state before their enabled flags and
  // tooltips are read.
  w.app->menus().refresh();
  for (QAction* item : {w.app->menus().inbox, w.app->menus().dispatchSessions, w.app->menus().workgroup}) {
    SCOPED_TRACE(item->objectName().toStdString());
    EXPECT_FALSE(item->isEnabled());
    EXPECT_EQ(item->toolTip().toStdString(), noBuildServer);
  }
}

TEST(BugReach, SignedOutTheMenuDoesNotBlameTheBuild) {
  // Without the two arguments the other tests pass, the window starts signed out, which the first
  // check confirms.
  ProgramWindow w;
  w.start();
  EXPECT_FALSE(w.signedIn());
  EXPECT_FALSE(w.m().topics().dispatch->buildLacksDispatch());
  w.app->menus().refresh();
  EXPECT_FALSE(w.app->menus().inbox->isEnabled());
  // An action without a tooltip of its own answers with its text, so equality here means that no
  // reason is given for the greyed item.
  EXPECT_EQ(w.app->menus().inbox->toolTip(), w.app->menus().inbox->text());
}

}  // namespace
}  // namespace quv::test
