// The mode recommendation as the program reaches it: the chat status bar's mode menu asks, the account's model
// answers over a loopback chat-completions fake, and the main window presents the sheet with the display
// names; applying writes the session's meta file and shows the notice, an answer equal to the recorded mode
// leaves only "닫기", and a run that starts while the sheet is open turns the apply button off.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include "app/controls/mode_menu.h"
#include "app/model/chat_completions_server.h"
#include "app/sheets/mode_recommendation_sheet.h"
#include "program_window.h"

namespace quv::test {
namespace {

struct Rig : ProgramWindow {
  ChatCompletionsServer models;
  std::string id;

  Rig() : ProgramWindow(true, true) {
    service.setEndpoints({{"openai", std::nullopt, models.server.baseURL() + "/v1", {"m1"}, "account-key"}});
  }
  // The session, in the mode given, shown in the started program.
  void show(PermissionMode mode) {
    start();
    ASSERT_TRUE(pumpUntil([&] { return signedIn() && !accountTopic().models().empty(); }, 30s));
    id = openNewSession("proj", mode);
    ASSERT_TRUE(m().selectedMeta().has_value());
  }
  // Picks the mode menu's recommendation row, as the user does, and waits for the sheet.
  app::ModeRecommendationSheet* ask() {
    auto* menu = app->window().findChild<app::ModeMenu*>();
    EXPECT_NE(menu, nullptr);
    if (menu == nullptr) return nullptr;
    menu->rebuild();
    QAction* recommend = menu->popup()->findChild<QAction*>(QStringLiteral("recommend"));
    EXPECT_NE(recommend, nullptr);
    if (recommend == nullptr) return nullptr;
    EXPECT_TRUE(recommend->isEnabled());
    recommend->trigger();
    EXPECT_TRUE(pumpUntil([&] { return app->presentations().current() != nullptr; }, 30s));
    return qobject_cast<app::ModeRecommendationSheet*>(app->presentations().current());
  }
  std::string storedMode() { return m().state().workspace->store().meta(id)->permissionMode; }
};

TEST(ProgramModeRecommendation, TheModeMenuAsksAndTheSheetAppliesToTheSession) {
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.show(PermissionMode::plan));
  rig.models.answer(ChatCompletionsServer::saying("acceptEdits | the session edits <files>"));
  app::ModeRecommendationSheet* sheet = rig.ask();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->width(), 440);
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  EXPECT_EQ(sheet->suggestedLabel()->text().toStdString(), "edits mode");
  EXPECT_EQ(sheet->reasonLabel()->text().toStdString(), "the session edits <files>");
  EXPECT_EQ(sheet->reasonLabel()->textFormat(), Qt::PlainText);
  EXPECT_EQ(sheet->currentLabel()->text().toStdString(), "plan mode");
  EXPECT_EQ(sheet->closeButton()->text().toStdString(), "닫기");
  ASSERT_TRUE(sheet->applyButton()->isEnabled());

  QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return qobject_cast<QMessageBox*>(rig.app->presentations().current()) != nullptr; }));
  EXPECT_EQ(rig.storedMode(), "acceptEdits");
  EXPECT_EQ(*rig.m().state().notice, "권한 모드: edits mode (분류기 추천, 이번 세션만)");
  EXPECT_FALSE(rig.m().state().modeRecommendation->has_value());
}

TEST(ProgramModeRecommendation, AnAnswerEqualToTheRecordedModeLeavesOnlyClose) {
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.show(PermissionMode::defaultMode));
  rig.models.answer(ChatCompletionsServer::saying("default"));
  app::ModeRecommendationSheet* sheet = rig.ask();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->reasonLabel()->text().toStdString(), "—");
  EXPECT_FALSE(sheet->applyButton()->isEnabled());
  // Escape closes it, as "닫기" does, and the recommendation goes.
  QTest::keyClick(sheet, Qt::Key_Escape);
  ASSERT_TRUE(pumpUntil([&] { return rig.app->presentations().current() == nullptr; }));
  EXPECT_FALSE(rig.m().state().modeRecommendation->has_value());
  EXPECT_EQ(rig.storedMode(), "default");
}

TEST(ProgramModeRecommendation, ARunStartingWhileTheSheetIsOpenTurnsApplyOff) {
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.show(PermissionMode::defaultMode));
  rig.models.answer(ChatCompletionsServer::saying("plan | reads"));
  app::ModeRecommendationSheet* sheet = rig.ask();
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(sheet->applyButton()->isEnabled());
  rig.models.answer(FakeOpenAIStream("m1").role().response(fake_stream::Ending::stall));
  ASSERT_TRUE(rig.m().send("hello"));
  pumpTurns(2);
  EXPECT_FALSE(sheet->applyButton()->isEnabled());
  rig.m().stop();
  rig.models.server.release();
  ASSERT_TRUE(pumpUntil([&] { return !rig.m().isRunning(); }, 30s));
  pumpTurns(2);
  EXPECT_TRUE(sheet->applyButton()->isEnabled());
  QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return rig.app->presentations().current() == nullptr; }));
  EXPECT_EQ(rig.storedMode(), "default");
}

}  // namespace
}  // namespace quv::test
