// The workflow menu and the workflow settings page as the program reaches them: "/workflow" typed into the
// program's own composer opens the menu sheet over the main window, whose fill pick lands in that composer;
// the app menu's settings window shows the workflow tab's page, reading the shown session's folder with the
// pack the program carries.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QTabBar>

#include "app/settings/settings_view.h"
#include "app/settings/workflow_settings.h"
#include "app/shell/app_menus.h"
#include "app/sheets/workflow_menu_sheet.h"
#include "engine/workflow/setup/setup_status.h"
#include "program_window.h"

namespace quv::test {
namespace {

// Drives a signed-in program window along two routes: a slash command sent through the composer,
// and the settings action of the app menu. The fixture's constructor starts the program, waits for
// the sign-in and then opens a session, so both tests begin with a selected session whose folder
// the settings page can report on. After each input the tests let the event loop run before they
// look at widgets or at the model's state.
struct WorkflowWindow : ProgramWindow {
  WorkflowWindow() : ProgramWindow(true, true) {
    start();
    // ASSERT macros return from the enclosing function and cannot stand in a constructor, so a
    // failed sign-in is recorded here and the setup still goes on.
    EXPECT_TRUE(pumpUntil([&] { return signedIn(); }));
    id = openNewSession();
  }
  app::WorkflowMenuSheet* menu() const {
    for (auto* sheet : app->window().findChildren<app::WorkflowMenuSheet*>()) {
      // Filters by visibility, so a hidden sheet that is still a child of the window counts as
      // closed; the tests poll this for opening and for closing.
      if (sheet->isVisible()) return sheet;
    }
    return nullptr;
  }
  std::string id;
};

TEST(ProgramWorkflow, TheSlashCommandOpensTheMenuOverTheWindowAndItsPickFillsTheComposer) {
  WorkflowWindow w;
  ASSERT_NO_FATAL_FAILURE(w.send(QStringLiteral("/workflow")));
  ASSERT_TRUE(pumpUntil([&] { return w.menu() != nullptr; }));
  app::WorkflowMenuSheet* sheet = w.menu();
  EXPECT_EQ(sheet->parentWidget(), &w.app->window());
  EXPECT_TRUE(sheet->isModal() || sheet->windowModality() == Qt::WindowModal);
  EXPECT_EQ(placeholdersUnder(sheet, false), std::vector<std::string>{});
  EXPECT_TRUE(*w.m().state().showWorkflowMenu);
  EXPECT_EQ(sheet->rows().size(), 8u);

  QTest::mouseClick(sheet->row("issue"), Qt::LeftButton);
  pumpTurns(2);
  QTest::mouseClick(sheet->row("issue draft"), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return w.menu() == nullptr && !*w.m().state().showWorkflowMenu; }));
  auto* input = w.app->window().findChild<QPlainTextEdit*>(QStringLiteral("messageInput"));
  ASSERT_NE(input, nullptr);
  EXPECT_TRUE(pumpUntil([&] { return input->toPlainText() == QStringLiteral("/workflow issue draft "); }));
  EXPECT_EQ(*w.m().state().notice, std::optional<std::string>("workflow issue draft: 나머지를 입력하고 Enter"));
}

TEST(ProgramWorkflow, TheSettingsWindowsWorkflowTabShowsTheFoldersReport) {
  WorkflowWindow w;
  ASSERT_TRUE(pumpUntil([&] { return w.app->menus().settings->isEnabled(); }));
  w.app->menus().settings->trigger();
  pumpTurns(2);
  app::SettingsView* view = app::SettingsWindow::view();
  ASSERT_NE(view, nullptr);
  QTabBar* tabs = view->tabWidget()->tabBar();
  const int index = view->tabWidget()->indexOf(view->page(SettingsTab::workflow));
  ASSERT_GE(index, 0);
  // QTabBar signals a change only when the index differs, so another tab is chosen first: index 3
  // goes 0, then 3, while index 0 goes 1, then 0.
  tabs->setCurrentIndex(index == 0 ? 1 : 0);
  tabs->setCurrentIndex(index);
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
  pumpTurns(2);
  EXPECT_EQ(view->shown(), SettingsTab::workflow);
  auto* page = qobject_cast<app::WorkflowSettings*>(view->page(SettingsTab::workflow));
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->isVisible());
  EXPECT_EQ(placeholdersUnder(app::SettingsWindow::current(), true), std::vector<std::string>{});
  const auto folder = w.m().selectedMeta()->cwd;
  const workflow::WorkflowPackContent* pack = workflow::WorkflowPackContent::shared();
  // A build may carry no pack, and the page then shows one fixed line. With a pack the expected
  // text is computed by the engine for the same folder, so it follows the pack's content.
  if (pack == nullptr) {
    EXPECT_EQ(page->text(), "이 빌드에는 워크플로우 팩이 없습니다.");
  } else {
    EXPECT_EQ(page->text(), workflow::WorkflowSetupStatus::run(folder, *pack, false).text);
    EXPECT_TRUE(page->text().starts_with("워크플로우 팩: "));
    EXPECT_NE(page->text().find(folder), std::string::npos);
  }
  // The settings window is reached through static functions and not through w, so the test closes
  // it and runs the resulting events while w still exists.
  app::SettingsWindow::current()->close();
  pumpTurns(2);
}

}  // namespace
}  // namespace quv::test
