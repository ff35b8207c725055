// The status sheet as the program's own window opens it: from the four slash commands typed into its
// composer, with the program's topics and a shown session; its copy, refresh and memory-folder buttons.
#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include "app/sheets/status_sheet.h"
#include "program_window.h"

namespace quv::test {
namespace {

// Opens the program's window signed in, with or without a session, and gives the tests the status
// sheet once it is presented. The sheet is tied to the showStatus flag in the app's state: a slash
// command or a direct write of the flag brings it up, and closing it with Escape clears the flag.
// Its rows arrive after the sheet itself, so tests wait for them before reading.
struct StatusWindow : ProgramWindow {
  explicit StatusWindow(bool withSession) : ProgramWindow(true, true) {
    start();
    EXPECT_TRUE(pumpUntil([&] { return signedIn(); }));
    if (withSession) id = openNewSession();
  }
  // Waits for whatever is presented, then casts it; a different sheet, or none, gives null, so
  // callers assert the result before using it.
  app::StatusSheet* sheet() {
    EXPECT_TRUE(pumpUntil([&] { return app->presentations().current() != nullptr; }));
    return qobject_cast<app::StatusSheet*>(app->presentations().current());
  }
  std::vector<std::string> texts(app::StatusSheet* sheet, const char* name) {
    std::vector<std::string> got;
    for (QLabel* label : sheet->findChildren<QLabel*>(QString::fromLatin1(name))) {
      // Skips labels whose direct parent was hidden, so text left in an unused section is not
      // counted.
      if (!label->parentWidget()->isHidden()) got.push_back(label->text().toStdString());
    }
    return got;
  }
  std::string id;
};

TEST(StatusReach, TheFourCommandsOpenTheSheetAndEscapeClosesIt) {
  for (const char* line : {"/status", "/doctor", "/memory", "/version"}) {
    SCOPED_TRACE(line);
    // A new window for each command, so no sheet or flag is left over from the one before.
    StatusWindow w(true);
    // A fatal failure inside send only returns from send; this wrapper stops the test as well.
    ASSERT_NO_FATAL_FAILURE(w.send(QString::fromUtf8(line)));
    app::StatusSheet* sheet = w.sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->parentWidget(), &w.app->window());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->width(), app::StatusSheet::sheetWidth);
    EXPECT_EQ(placeholdersUnder(sheet, false), std::vector<std::string>{});
    EXPECT_TRUE(*w.m().state().showStatus);
    ASSERT_TRUE(pumpUntil([&] { return !sheet->status().empty(); })) << "the status rows follow the read";
    EXPECT_EQ(sheet->status().front().value, w.id);
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(pumpUntil([&] { return w.app->presentations().current() == nullptr; }));
    EXPECT_FALSE(*w.m().state().showStatus);
  }
}

TEST(StatusReach, WithoutASessionThePlaceholdersShowAndTheMemoryButtonIsAbsent) {
  StatusWindow w(false);
  w.m().state().showStatus = true;
  app::StatusSheet* sheet = w.sheet();
  ASSERT_NE(sheet, nullptr);
  pumpTurns(3);
  EXPECT_EQ(w.texts(sheet, "placeholder"), (std::vector<std::string>{"세션을 고르면 세션 상태가 보입니다.",
                                                                      "세션을 고르면 그 폴더의 지침 파일이 보입니다."}));
  EXPECT_FALSE(sheet->doctor().empty());
  EXPECT_EQ(w.texts(sheet, "checkText").size(), sheet->doctor().size());
  // isHidden tells that the button itself was hidden, whatever the state of its parents.
  EXPECT_TRUE(sheet->memoryButton()->isHidden());
  sheet->reject();
}

TEST(StatusReach, CopyRefreshAndTheMemoryFolder) {
  StatusWindow w(true);
  w.m().state().showStatus = true;
  app::StatusSheet* sheet = w.sheet();
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return !sheet->status().empty(); }));
  EXPECT_EQ(sheet->copyButton()->text().toStdString(), "글로 복사");
  sheet->copyButton()->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
            StatusReport::text(sheet->status(), sheet->doctor(), sheet->memory()));
  EXPECT_EQ(sheet->copyButton()->text().toStdString(), "복사했습니다");
  pumpTurns(2);
  // The changed label outlasts a few event turns; the refresh below is what puts it back.
  EXPECT_EQ(sheet->copyButton()->text().toStdString(), "복사했습니다");

  // The session's memory folder does not exist yet: the button shows, disabled.
  const std::optional<app::AppModel::MemoryInfo> memory = w.m().memoryInfo();
  ASSERT_TRUE(memory.has_value());
  EXPECT_FALSE(sheet->memoryButton()->isHidden());
  EXPECT_FALSE(sheet->memoryButton()->isEnabled());
  std::filesystem::create_directories(memory->dir);
  // Creating the folder does not update the sheet by itself; the refresh looks again and enables
  // the button at once, with no events pumped.
  sheet->refreshButton()->click();
  EXPECT_EQ(sheet->copyButton()->text().toStdString(), "글로 복사");
  ASSERT_TRUE(sheet->memoryButton()->isEnabled());
  sheet->memoryButton()->click();
  // Comparing the whole list also proves that the folder was opened just once.
  EXPECT_EQ(w.t->opener->folders, std::vector<std::filesystem::path>{memory->dir});
  sheet->reject();
}

}  // namespace
}  // namespace quv::test
