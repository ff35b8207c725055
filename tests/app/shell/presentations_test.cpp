/*
 * Checks how state members turn into dialogs, one at a time, and how ending a dialog writes its
 * member back. PresentRig builds a real model, updater and window around Presentations, with
 * operations that only record what they were asked to do. A test sets a member with set(), pumps
 * the event loop so the dialog opens, ends it with end(), and looks at held(), the recorded steps
 * and the dialog showing next. Without the pumping neither the opening nor the move to the next
 * dialog would be seen.
 */
#include "app/shell/presentations.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QPushButton>

#include "app/model/account/account_models.h"
#include "app/model/dispatch/dispatch_model.h"
#include "app/model/sessions/state/sessions_runs.h"
#include "support/app/event_loop.h"
#include "support/app/recording_topics.h"
#include "support/app/test_env.h"

namespace quv::test {
namespace {

using app::Presentations;
using Kind = Presentations::Kind;

// Reports two running shells for any session, which gives the close confirmation a known number to
// show; the other calls do nothing.
class CountingTerminals final : public app::TerminalPanes {
 public:
  int runningShellCount(std::string_view) const override { return 2; }
  void closeAll(std::string_view) override {}
  void terminateAll() override {}
  std::shared_ptr<CommandRunner> commandRunner(std::string_view, std::vector<std::string>) override { return nullptr; }
  void setAgentOutput(std::string_view, std::function<void(const std::string&)>) override {}
  void showAgent(std::string_view) override {}
};

// The ways a user can dismiss a dialog; none of them may count as consent.
enum class End { button, escape, close };

struct PresentRig {
  PresentRig() {
    // Replaced before the model is built, since the model is constructed over this environment.
    t->env.terminals = std::make_unique<CountingTerminals>();
    // The app's own account and dispatch topics, for the sign-in sheet's state and the dispatch sheet.
    model = std::make_unique<app::AppModel>(t->env, [this](app::AppModel& m) {
      app::ModelTopics topics = recordingTopicsWithDispatch(setup, &dispatch)(m);
      // The raw pointer is taken before the move, which leaves `made` empty. The topics go to the
      // model, so `account` may be used only while the model lives.
      auto made = std::make_unique<app::AccountModels>(m);
      account = made.get();
      topics.account = std::move(made);
      return topics;
    });
    updater = std::make_unique<app::AppUpdater>(t->env.paths.dataRoot);
    window = std::make_unique<QWidget>();
    window->resize(900, 600);
    window->show();
    presentations = new Presentations(
        *model, *updater, app::ViewFactories::placeholders().sheet,
        Presentations::Ops{
            .closeSession = [this](const std::string& id) { steps.push_back("close " + id); },
            .answerGoal = [this](const app::GoalProposalRequest& r,
                                 bool approve) { steps.push_back(r.sessionID + (approve ? " approved" : " declined")); },
        },
        window.get());
  }
  // The window goes first, while the model and the updater that Presentations was given by
  // reference still exist. Leaving this to member order would destroy `steps`, declared last,
  // ahead of the window, although the operations above append to it.
  ~PresentRig() {
    window.reset();
    model.reset();
  }
  app::SessionsAndRuns& s() { return model->state(); }
  // Sets the one member that asks for this kind of dialog. Most sit in the model's state, but the
  // update sheet hangs on the updater, the sign-in on the account model and the dispatch sheet on
  // the dispatch model. The dialog itself appears only after the caller pumps.
  void set(Kind kind) {
    switch (kind) {
      case Kind::closeAsk: s().closeAsk = std::optional<std::string>("s1"); break;
      case Kind::update: updater->setShowSheet(true); break;
      case Kind::signIn: setSigningIn(true); break;
      case Kind::context: s().showContext = true; break;
      case Kind::compact: s().showCompact = true; break;
      case Kind::goal: s().showGoal = true; break;
      case Kind::persona: s().showPersona = true; break;
      case Kind::workflowNew: s().showWorkflowNew = true; break;
      case Kind::status: s().showStatus = true; break;
      case Kind::modeRecommendation:
        s().modeRecommendation = std::optional<app::ModeRecommendationRequest>(
            app::ModeRecommendationRequest{.id = "r1", .sessionID = "s1"});
        break;
      case Kind::goalProposal:
        s().goalProposal = std::optional<app::GoalProposalRequest>(app::GoalProposalRequest{"s1", "ship it"});
        break;
      case Kind::notice: model->setNotice("saved"); break;
      case Kind::dispatch: dispatch->dispatchSheet = app::DispatchSheet::inbox; break;
    }
  }
  // The reading counterpart of set(): true while the request for this kind stands. Both switches
  // need a case for a new kind, and so does the list in the first test.
  bool held(Kind kind) {
    switch (kind) {
      case Kind::closeAsk: return s().closeAsk->has_value();
      case Kind::update: return updater->showSheet();
      case Kind::signIn: return account->signIn->has_value();
      case Kind::context: return *s().showContext;
      case Kind::compact: return *s().showCompact;
      case Kind::goal: return *s().showGoal;
      case Kind::persona: return *s().showPersona;
      case Kind::workflowNew: return *s().showWorkflowNew;
      case Kind::status: return *s().showStatus;
      case Kind::modeRecommendation: return s().modeRecommendation->has_value();
      case Kind::goalProposal: return s().goalProposal->has_value();
      case Kind::notice: return s().notice->has_value();
      case Kind::dispatch: return dispatch->dispatchSheet->has_value();
    }
    return false;
  }
  // A sign-in starts, or ends without the sheet (signed in, or cancelled elsewhere).
  void setSigningIn(bool on) {
    // Writes the state directly, so the sheet sees a sign-in begin or end without a real one
    // running.
    account->signIn = on ? std::optional<app::SignInState>(app::SignInState::starting("test")) : std::nullopt;
  }
  // Ends the showing presentation; `button` presses the one that takes nothing further (cancel, decline, OK,
  // the sheet's close).
  void end(End how) {
    // A failed assertion here returns from end() alone, and the calling test carries on.
    QDialog* dialog = presentations->current();
    ASSERT_NE(dialog, nullptr);
    switch (how) {
      case End::button: {
        QPushButton* button = nullptr;
        // Message boxes have to be told apart first: a QMessageBox holds a button box of its own,
        // whose front button might be the confirming one. Its escape button is the harmless
        // choice. The other sheets are ended through the first button of their button box.
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
          button = qobject_cast<QPushButton*>(box->escapeButton());
        } else {
          button = qobject_cast<QPushButton*>(dialog->findChild<QDialogButtonBox*>()->buttons().front());
        }
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        break;
      }
      case End::escape: QTest::keyClick(dialog, Qt::Key_Escape); break;
      case End::close: dialog->close(); break;
    }
    // Lets the member be written back and the next waiting dialog open before the caller looks.
    pumpTurns(3);
  }

  std::unique_ptr<TestEnv> t = makeTestEnv();
  RecordingTopicsSetup setup;
  app::AccountModels* account = nullptr;
  app::DispatchModel* dispatch = nullptr;
  std::unique_ptr<app::AppModel> model;
  std::unique_ptr<app::AppUpdater> updater;
  std::unique_ptr<QWidget> window;
  Presentations* presentations = nullptr;
  // What the operations were asked to do, in order, for example "close s1", "s1 approved" or "s1
  // declined".
  std::vector<std::string> steps;
};

TEST(Presentations, EachEndsEveryWayAndWritesItsMemberBack) {
  // 13 kinds times 3 ways gives 39 runs, each on a fresh rig so that no member or step carries
  // over.
  for (Kind kind : {Kind::closeAsk, Kind::update, Kind::signIn, Kind::context, Kind::compact, Kind::goal, Kind::persona,
                    Kind::workflowNew, Kind::status, Kind::modeRecommendation, Kind::dispatch, Kind::goalProposal, Kind::notice}) {
    for (End how : {End::button, End::escape, End::close}) {
      PresentRig rig;
      rig.set(kind);
      pumpTurns(3);
      ASSERT_EQ(rig.presentations->currentKind(), kind) << static_cast<int>(kind);
      EXPECT_TRUE(rig.presentations->current()->isVisible());
      // Window modality blocks the parent window, not every window of the application.
      EXPECT_EQ(rig.presentations->current()->windowModality(), Qt::WindowModal);
      rig.end(how);
      EXPECT_FALSE(rig.held(kind)) << static_cast<int>(kind) << " " << static_cast<int>(how);
      EXPECT_EQ(rig.presentations->current(), nullptr);
      // None of these ways closes a session or approves a goal.
      for (const std::string& step : rig.steps) {
        // Only the goal proposal is expected to leave a step, its refusal; for the other kinds the
        // list is normally empty and the loop checks nothing.
        EXPECT_TRUE(step == "s1 declined") << step;
      }
    }
  }
}

TEST(Presentations, TheSignInSheetCancelsTheSignInWhenClosedAndClosesWhenTheSignInEnds) {
  for (End how : {End::button, End::escape, End::close}) {
    PresentRig rig;
    rig.set(Kind::signIn);
    pumpTurns(3);
    ASSERT_EQ(rig.presentations->currentKind(), Kind::signIn);
    rig.end(how);
    EXPECT_FALSE(rig.account->signIn->has_value()) << static_cast<int>(how);
    EXPECT_EQ(rig.presentations->current(), nullptr);
  }
  // Signed in (or cancelled elsewhere): the sheet goes by itself, with nothing left to cancel.
  PresentRig rig;
  rig.set(Kind::signIn);
  // The notice waits behind the sign-in sheet, to show that the queue also moves on when a sheet
  // goes without being dismissed by the user.
  rig.set(Kind::notice);
  pumpTurns(3);
  ASSERT_EQ(rig.presentations->currentKind(), Kind::signIn);
  // A QPointer turns null when the dialog is deleted, so the check below holds whether the sheet
  // was destroyed or just hidden.
  QPointer<QDialog> sheet = rig.presentations->current();
  rig.setSigningIn(false);
  pumpTurns(3);
  EXPECT_TRUE(sheet.isNull() || !sheet->isVisible());
  EXPECT_EQ(rig.presentations->currentKind(), Kind::notice);
}

TEST(Presentations, TwoSetAtOnceShowInTurnAndNeitherClearsTheOther) {
  PresentRig rig;
  rig.set(Kind::notice);
  // Set after the notice but shown before it: when both are waiting in the same turn, the order of
  // setting does not decide.
  rig.set(Kind::goal);
  pumpTurns(3);
  EXPECT_EQ(rig.presentations->currentKind(), Kind::goal);
  rig.end(End::escape);
  EXPECT_FALSE(rig.held(Kind::goal));
  // Ending the goal sheet must clear the goal's member alone, or the notice would be lost before
  // anyone saw it.
  EXPECT_TRUE(rig.held(Kind::notice));
  EXPECT_EQ(rig.presentations->currentKind(), Kind::notice);
  // A member set while another shows waits.
  rig.set(Kind::status);
  pumpTurns(3);
  EXPECT_EQ(rig.presentations->currentKind(), Kind::notice);
  rig.end(End::button);
  EXPECT_EQ(rig.presentations->currentKind(), Kind::status);
}

TEST(Presentations, CloseConfirmationCountsShellsAndClosesOnlyWhenConfirmed) {
  PresentRig rig;
  rig.set(Kind::closeAsk);
  pumpTurns(3);
  auto* box = qobject_cast<QMessageBox*>(rig.presentations->current());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "터미널이 실행 중입니다");
  // The 2 in the text comes from CountingTerminals, so this also shows that the running shells
  // were counted.
  EXPECT_EQ(box->informativeText(),
            "이 세션의 터미널 2개가 실행 중입니다. 세션을 닫으면 터미널 안의 작업도 끝납니다.");
  rig.end(End::escape);
  EXPECT_TRUE(rig.steps.empty());
  // Escape cleared the request without closing the session, so it is raised again. The box has to
  // be fetched anew, because the earlier pointer belongs to the dialog that ended.
  rig.set(Kind::closeAsk);
  pumpTurns(3);
  box = qobject_cast<QMessageBox*>(rig.presentations->current());
  ASSERT_NE(box, nullptr);
  QPushButton* confirm = nullptr;
  // The confirming button is found by its label, since end() presses only the one that backs out.
  for (QAbstractButton* b : box->buttons()) {
    if (b->text() == "닫고 터미널 종료") confirm = qobject_cast<QPushButton*>(b);
  }
  ASSERT_NE(confirm, nullptr);
  QTest::mouseClick(confirm, Qt::LeftButton);
  pumpTurns(3);
  // Exactly one step: the confirmed close ran once, and the escaped one before it left nothing.
  EXPECT_EQ(rig.steps, std::vector<std::string>{"close s1"});
  EXPECT_FALSE(rig.held(Kind::closeAsk));
}

TEST(Presentations, GoalProposalAnswersAndTheNoticeReopensWithANewText) {
  PresentRig rig;
  rig.set(Kind::goalProposal);
  pumpTurns(3);
  auto* box = qobject_cast<QMessageBox*>(rig.presentations->current());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "모델이 목표를 제안했습니다");
  // The text opens with the goal from the request, "ship it", followed by the fixed explanation of
  // what approving starts.
  EXPECT_EQ(box->informativeText(),
            "ship it\n\n승인하면 검증기가 달성을 확인할 때까지 에이전트가 스스로 이어서 실행합니다.");
  QTest::keyClick(box, Qt::Key_Return);  // the default: approve
  pumpTurns(3);
  EXPECT_EQ(rig.steps, std::vector<std::string>{"s1 approved"});

  rig.set(Kind::notice);
  pumpTurns(3);
  box = qobject_cast<QMessageBox*>(rig.presentations->current());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->windowTitle(), "quv");
  EXPECT_EQ(box->text(), "saved");
  rig.end(End::button);
  EXPECT_FALSE(rig.held(Kind::notice));
  EXPECT_EQ(rig.presentations->current(), nullptr);
  // The first notice has been cleared by now, so a new text has to open a new box that shows it
  // and not the old one.
  rig.model->setNotice("saved again");
  pumpTurns(3);
  box = qobject_cast<QMessageBox*>(rig.presentations->current());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "saved again");
}

}  // namespace
}  // namespace quv::test
