// The settings window's header and sign-out row over the real account topic: the version from the model's
// information map, the refusal while a session runs, the question before signing out (Escape cancels, a
// second activation does nothing, a run started meanwhile does not stop it and is cancelled by it) and the
// busy label until the session goes.
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "account_state_rig.h"
#include "app/settings/settings_header.h"
#include "app/settings/settings_logout_row.h"
#include "model_sheet_rig.h"

namespace quv::app {
namespace {

using namespace std::chrono_literals;

// Covers the header with a new rig for each information map, and the sign-out row with RowRig. The
// row follows two shared states, the sessions running in the model and the account's session: the
// first blocks the button, and the end of the second takes it out of its busy state. Confirming
// the question calls the function given to the row. In RowRig that function counts the call and,
// unless realSignOut is false, signs the account out.
TEST(SettingsHeader, ShowsTheRunningVersionOfTheInformationMap) {
  struct Case {
    std::optional<InfoDictionary> info;
    std::string shown;
  };
  // The first two maps show the same text, so the build number 45 plays no part. Without a map the
  // header falls back to a development version.
  const std::vector<Case> cases{
      {InfoDictionary{{"CFBundleShortVersionString", std::string("1.2.3")}, {"CFBundleVersion", std::string("45")}},
       "버전 1.2.3"},
      {InfoDictionary{{"CFBundleShortVersionString", std::string("1.2.3")}}, "버전 1.2.3"},
      {std::nullopt, "버전 0.0.0-dev"},
  };
  for (const Case& c : cases) {
    SheetRig rig;
    // Set before make(), so the model is built with this map.
    rig.t->env.info = c.info;
    rig.make();
    SettingsHeader header(*rig.model, *rig.view);
    EXPECT_EQ(header.version()->text().toStdString(), c.shown);
    EXPECT_EQ(header.height(), SettingsHeader::barHeight);
  }
}

struct RowRig : SheetRig {
  std::unique_ptr<SettingsLogoutRow> row;
  int signOuts = 0;
  // When false, the callback is counted but the session stays, which holds the row in its busy
  // state for a test to look at.
  bool realSignOut = true;

  // The order matters: make() provides the model, the account is signed in next, and the row is
  // then built over a session that already exists.
  RowRig() {
    make();
    test_rig::signIn(*account, *t, "personal");
    row = std::make_unique<SettingsLogoutRow>(*model, *view, nullptr, [this] {
      ++signOuts;
      if (realSignOut) account->signOut();
    });
    row->show();
    pumpTurns(2);
  }
  // Drops the row while the counter and flag its callback reaches through "this" are still alive.
  ~RowRig() { row.reset(); }
  std::shared_ptr<SessionRun> startRun(const std::string& id) { return test_rig::startRun(*model, *t, id); }
  void endRun(const std::string& id) { test_rig::endRun(*model, id); }
};

TEST(SettingsLogoutRow, ARunningSessionRefusesTheSignOutUntilItEnds) {
  RowRig rig;
  EXPECT_EQ(rig.row->button()->text(), "로그아웃");
  EXPECT_TRUE(rig.row->button()->isEnabled());
  EXPECT_FALSE(rig.row->blocked()->isVisible());
  rig.startRun("s1");
  // No event loop turn lies between the start of the run and this check: the row follows the model
  // at once, and likewise when the run ends.
  EXPECT_FALSE(rig.row->button()->isEnabled());
  EXPECT_TRUE(rig.row->blocked()->isVisible());
  EXPECT_EQ(rig.row->blocked()->text(), "세션이 실행 중이면 로그아웃할 수 없습니다.");
  rig.endRun("s1");
  EXPECT_TRUE(rig.row->button()->isEnabled());
  EXPECT_FALSE(rig.row->blocked()->isVisible());
  EXPECT_EQ(rig.signOuts, 0);
}

TEST(SettingsLogoutRow, EscapeOnTheQuestionSignsNothingOut) {
  RowRig rig;
  QTest::mouseClick(rig.row->button(), Qt::LeftButton);
  QMessageBox* box = rig.row->confirmation();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(rig.row->asking());
  EXPECT_EQ(box->text(), "로그아웃할까요?");
  EXPECT_EQ(box->informativeText(), "이 기기와 서버의 로그인이 모두 끝납니다.");
  std::vector<std::string> buttons;
  for (QAbstractButton* b : box->buttons()) buttons.push_back(b->text().toStdString());
  EXPECT_EQ(buttons.size(), 2u);
  // The confirming button carries the destructive role, and Escape must take the other way out.
  EXPECT_EQ(box->buttonRole(rig.row->confirmButton()), QMessageBox::DestructiveRole);
  EXPECT_EQ(rig.row->confirmButton()->text(), "로그아웃");
  QTest::keyClick(box, Qt::Key_Escape);
  pumpTurns(2);
  EXPECT_FALSE(rig.row->asking());
  EXPECT_EQ(rig.signOuts, 0);
  EXPECT_TRUE(rig.account->session->has_value());
}

TEST(SettingsLogoutRow, TwoActivationsSignOutOnceAndARunStartedMeanwhileIsCancelled) {
  RowRig rig;
  // Returns with the question still open, which lets the test start a run before answering.
  rig.row->ask();
  // A run starts while the question is open: the answer still signs out.
  const auto run = rig.startRun("s1");
  QAbstractButton* yes = rig.row->confirmButton();
  ASSERT_NE(yes, nullptr);
  yes->click();
  // Both clicks come before the event loop turns, so the second one finds the answer already given
  // and must not call the callback again.
  yes->click();
  pumpTurns(2);
  EXPECT_EQ(rig.signOuts, 1);
  EXPECT_FALSE(rig.account->session->has_value());
  // Signing out asks the run's task to stop; the test checks the request and not the end of the
  // run.
  EXPECT_TRUE(run->task->stop_requested());
  EXPECT_FALSE(rig.row->asking());
}

TEST(SettingsLogoutRow, TheBusyLabelLastsUntilTheSessionGoes) {
  RowRig rig;
  rig.realSignOut = false;
  rig.row->ask();
  rig.row->confirmButton()->click();
  pumpTurns(2);
  EXPECT_EQ(rig.row->button()->text(), "로그아웃하는 중…");
  EXPECT_FALSE(rig.row->button()->isEnabled());
  // Ends the session by hand, in place of the sign-out the callback left out. The row must notice
  // this change by itself to leave the busy state.
  rig.account->session = std::nullopt;
  pumpTurns(2);
  EXPECT_EQ(rig.row->button()->text(), "로그아웃");
  EXPECT_FALSE(rig.row->signingOut());
}

}  // namespace
}  // namespace quv::app
