// The sheets that slash commands open, typed into the composer of the program's own window (its real slash
// executor) with a restored account and a shown session: each opens its real sheet over the window.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include "program_window.h"

namespace quv::test {
namespace {

struct SlashWindow : ProgramWindow {
  SlashWindow() : ProgramWindow(true, true) {
    start();
    EXPECT_TRUE(pumpUntil([&] { return signedIn(); }));
    const Workspace workspace{SessionStore(t->env.paths.dataRoot)};
    const auto folder = t->home.path() / "project";
    std::filesystem::create_directories(folder);
    id = workspace.newSession(folder, "m1", PermissionMode::defaultMode)->id;
    m().reloadSessions();
    m().openSession(id);
    EXPECT_TRUE(pumpUntil([&] { return !m().isOpening() && m().selectedMeta().has_value(); }));
    pumpTurns(3);
  }
  // Types the line into the window's composer and sends it.
  void send(const QString& line) {
    auto* input = app->window().findChild<QPlainTextEdit*>(QStringLiteral("messageInput"));
    ASSERT_NE(input, nullptr);
    input->setFocus();
    input->setPlainText(line);
    pumpTurns(2);
    auto* button = app->window().findChild<QPushButton*>(QStringLiteral("composerSend"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    button->click();
  }
  std::string id;
};

TEST(ProgramSlashSheets, EachCommandOpensItsSheet) {
  struct Case {
    const char* line;
    const char* type;
  };
  for (const Case& c : {Case{"/goal", "quv::app::GoalSheet"}, Case{"/persona", "quv::app::PersonaSheet"}}) {
    SCOPED_TRACE(c.line);
    SlashWindow w;
    ASSERT_NO_FATAL_FAILURE(w.send(QString::fromUtf8(c.line)));
    ASSERT_TRUE(pumpUntil([&] { return w.app->presentations().current() != nullptr; }));
    QDialog* sheet = w.app->presentations().current();
    EXPECT_STREQ(sheet->metaObject()->className(), c.type);
    EXPECT_EQ(sheet->parentWidget(), &w.app->window());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(placeholdersUnder(sheet, false), std::vector<std::string>{});
    sheet->reject();
    EXPECT_TRUE(pumpUntil([&] { return w.app->presentations().current() == nullptr; }));
  }
}

}  // namespace
}  // namespace quv::test
