// The new workflow project sheet as the program opens it: "/workflow new <name>" typed into the window's
// composer, and the workflow menu's "new" pick through the composer, both present the sheet over the window,
// prefilled with the name; closing it takes the request back.
#include <gtest/gtest.h>

#include <QtWidgets/QLineEdit>

#include "app/composer/composer.h"
#include "app/sheets/workflow_new_sheet.h"
#include "program_window.h"

namespace quv::test {
namespace {

app::WorkflowNewSheet* presented(ProgramWindow& w) {
  if (!pumpUntil([&] { return w.app->presentations().current() != nullptr; })) return nullptr;
  return qobject_cast<app::WorkflowNewSheet*>(w.app->presentations().current());
}

void closes(ProgramWindow& w, app::WorkflowNewSheet* sheet) {
  ASSERT_TRUE(pumpUntil([&] { return !sheet->loading(); }, 30s));
  sheet->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
  EXPECT_TRUE(pumpUntil([&] { return w.app->presentations().current() == nullptr; }));
  EXPECT_FALSE(*w.m().state().showWorkflowNew);
}

TEST(ProgramWorkflowNew, TheSlashCommandAndTheMenuPickOpenTheSheetOverTheWindow) {
  ProgramWindow w(true, true);
  w.start();
  ASSERT_TRUE(pumpUntil([&] { return w.signedIn(); }));
  w.openNewSession();

  w.send(QStringLiteral("/workflow new demo"));
  app::WorkflowNewSheet* sheet = presented(w);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->parentWidget(), &w.app->window());
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->width(), app::WorkflowNewSheet::sheetWidth);
  EXPECT_EQ(sheet->form().name, "demo");
  EXPECT_EQ(sheet->findChild<QLineEdit*>(QStringLiteral("nameField"))->text(), QStringLiteral("demo"));
  ASSERT_NO_FATAL_FAILURE(closes(w, sheet));

  // The menu's "new" runs "/workflow new" a moment after the menu went.
  auto* composer = w.app->window().findChild<app::Composer*>();
  ASSERT_NE(composer, nullptr);
  composer->controller().pickWorkflow("new", false);
  pumpTurns(2);
  w.t->manualClock().advance(300ms);
  sheet = presented(w);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->form().name, "");
  ASSERT_NO_FATAL_FAILURE(closes(w, sheet));
}

}  // namespace
}  // namespace quv::test
