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
  EXPECT_EQ(sheet->parentWidget(), settings);
  EXPECT_TRUE(sheet->writing());
  EXPECT_EQ(sheet->width(), app::BugSheet::narrowWidth);
  EXPECT_NE(sheet->form(), nullptr);
  EXPECT_EQ(placeholdersUnder(sheet, false), std::vector<std::string>{});
  sheet->form()->cancelButton()->click();
  EXPECT_FALSE(sheet->writing());
  sheet->reject();
  EXPECT_TRUE(pumpUntil([&] { return settings->findChild<app::BugSheet*>() == nullptr; })) << "deleted on close";

  settings->window()->activateWindow();
  QApplication::setActiveWindow(settings->window());
  ASSERT_TRUE(QTest::qWaitForWindowActive(settings->window()));
  QTest::keyClick(settings, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
  sheet = openedOver(settings);
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->writing());
  sheet->form()->cancelButton()->click();
  sheet->reject();
  settings->close();
}

TEST(BugReach, TheMainWindowShowsTheListForTheBugsChoice) {
  ProgramWindow w(true, true);
  w.start();
  ASSERT_TRUE(pumpUntil([&] { return w.signedIn(); }));
  auto* dispatch = dynamic_cast<app::DispatchModel*>(w.m().topics().dispatch.get());
  ASSERT_NE(dispatch, nullptr);
  dispatch->showDispatchSheet(app::DispatchSheet::bugs);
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
  EXPECT_EQ(*dispatch->dispatchSheet, std::nullopt);
}

}  // namespace
}  // namespace quv::test
