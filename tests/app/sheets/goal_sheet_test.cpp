// The goal sheet over the real model and goal controller, a fed engine and the manual clock: which controls
// each status allows with and without a run, no session, the objective field and Return, the rows ticking
// only while a run goes on with an active goal, and the actions that close the sheet or keep it open.
//
// The goal controller's header comes before any Qt header: it has a member named like Qt's `emit` keyword.
#include "engine/goals/goal_controller.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "app/sheets/goal_sheet.h"
#include "sheet_test_rig.h"

namespace quv::app {
namespace {

using namespace std::chrono_literals;
using goals::GoalStatus;

struct GoalRig : ContextSheetRig {
  std::unique_ptr<GoalSheet> sheet;
  int finished = -1;

  GoalSheet& open() {
    sheet = std::make_unique<GoalSheet>(model(), *view);
    QObject::connect(sheet.get(), &QDialog::finished, [this](int result) { finished = result; });
    sheet->show();
    test::pumpTurns(20);  // the controller made on show reads its first snapshot
    return *sheet;
  }
  ~GoalRig() { sheet.reset(); }
  // Puts a snapshot with a goal of that status in place of the selected session's.
  void goal(GoalStatus status) {
    goals::GoalRecord record = goals::GoalRecord::make("g-1", "테스트가 통과한다", f.t->clock->now());
    record.status = status;
    s().goalSnapshots.modify([&](StringMap<goals::GoalSnapshot>& all) {
      all[id] = goals::GoalSnapshot{record, std::nullopt, {}, f.t->clock->now()};
    });
    test::pumpTurns(2);
  }
  std::string row(const std::string& label) const {
    for (const goal_text::Row& r : sheet->rows()) {
      if (r.label == label) return r.value;
    }
    return "<none>";
  }
  void type(const QString& text) {
    sheet->field()->setPlainText(text);
    test::pumpTurns(1);
  }
};

TEST(GoalSheet, EachStatusWithAndWithoutARunEnablesItsControls) {
  struct Case {
    GoalStatus status;
    bool running;
    bool pause, resume, primary;
  };
  const std::vector<Case> cases{
      {GoalStatus::active, false, true, false, true},     {GoalStatus::active, true, true, false, false},
      {GoalStatus::paused, false, false, true, true},     {GoalStatus::paused, true, false, false, false},
      {GoalStatus::complete, false, false, true, true},   {GoalStatus::complete, true, false, false, false},
      {GoalStatus::impossible, false, false, true, true}, {GoalStatus::impossible, true, false, false, false},
      {GoalStatus::blocked, false, false, false, true},   {GoalStatus::blocked, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(goals::statusText(c.status)) + (c.running ? " running" : " idle"));
    GoalRig r;
    GoalSheet& sheet = r.open();
    if (c.running) r.run();
    r.goal(c.status);
    r.type(QStringLiteral("다른 목표"));
    EXPECT_TRUE(sheet.pauseButton()->isVisibleTo(&sheet));
    EXPECT_EQ(sheet.pauseButton()->isEnabled(), c.pause);
    EXPECT_EQ(sheet.resumeButton()->isEnabled(), c.resume);
    EXPECT_TRUE(sheet.clearButton()->isEnabled());
    EXPECT_EQ(sheet.primaryButton()->isEnabled(), c.primary);
    EXPECT_EQ(sheet.primaryButton()->text().toStdString(), "목표 바꾸고 시작");
    EXPECT_EQ(sheet.fieldLabel()->text().toStdString(), "새 목표 (지금 목표를 바꿉니다)");
    EXPECT_EQ(sheet.runningNote()->isVisibleTo(&sheet), c.running);
    EXPECT_FALSE(sheet.noGoal()->isVisibleTo(&sheet));
    EXPECT_EQ(r.row("상태").empty(), false);
    if (c.running) {
      r.feeds->back().close();
      ASSERT_TRUE(test::pumpUntil([&] { return !r.s().runs->contains(r.id); }));
    }
  }
}

TEST(GoalSheet, WithoutASessionNothingCanBeSetAndNoControllerIsMade) {
  GoalRig r;
  r.model().setSelectedID(std::nullopt);
  r.s().goalControllers.clear();
  test::pumpTurns(2);
  GoalSheet& sheet = r.open();
  r.type(QStringLiteral("목표"));
  EXPECT_TRUE(sheet.noGoal()->isVisibleTo(&sheet));
  EXPECT_EQ(sheet.noGoal()->text().toStdString(), "이 세션에는 목표가 없습니다.");
  EXPECT_FALSE(sheet.pauseButton()->isVisibleTo(&sheet));
  EXPECT_EQ(sheet.fieldLabel()->text().toStdString(), "목표");
  EXPECT_EQ(sheet.primaryButton()->text().toStdString(), "목표 정하고 시작");
  EXPECT_FALSE(sheet.primaryButton()->isEnabled());
  EXPECT_TRUE(r.s().goalControllers.empty());
}

TEST(GoalSheet, BlanksKeepTheButtonOffAndReturnActsOnlyWhenItIsOn) {
  GoalRig r;
  GoalSheet& sheet = r.open();
  EXPECT_EQ(r.s().goalControllers.size(), 1u);  // made on show
  r.type(QStringLiteral("  \n\t \n"));
  EXPECT_FALSE(sheet.primaryButton()->isEnabled());
  sheet.field()->setFocus();
  QTest::keyClick(sheet.field(), Qt::Key_Return);
  test::pumpTurns(5);
  EXPECT_EQ(r.finished, -1);
  EXPECT_TRUE(r.prompts->empty());
  r.type(QStringLiteral("모든 테스트가 통과한다"));
  ASSERT_TRUE(sheet.primaryButton()->isEnabled());
  QTest::keyClick(sheet.field(), Qt::Key_Return);
  EXPECT_EQ(r.finished, QDialog::Accepted);
  EXPECT_TRUE(sheet.field()->toPlainText().isEmpty());
  ASSERT_TRUE(r.started());  // the goal's first prompt
  EXPECT_TRUE(test::pumpUntil([&] {
    const auto goal = r.model().selectedGoal();
    return goal && goal->record && goal->record->objective == "모든 테스트가 통과한다";
  }));
  r.feeds->back().close();
  ASSERT_TRUE(test::pumpUntil([&] { return !r.s().runs->contains(r.id); }));
}

TEST(GoalSheet, TheActiveTimeTicksOnlyWhileARunGoesOnWithAnActiveGoal) {
  GoalRig r;
  GoalSheet& sheet = r.open();
  r.goal(GoalStatus::paused);
  EXPECT_FALSE(sheet.ticking());
  r.run();
  r.goal(GoalStatus::paused);
  EXPECT_FALSE(sheet.ticking());  // a paused goal does not tick, run or not
  r.goal(GoalStatus::active);
  ASSERT_TRUE(sheet.ticking());
  ManualClock& clock = r.f.t->manualClock();
  std::vector<std::string> seen{r.row("활성 시간")};
  for (int tick = 0; tick < 3; ++tick) {
    clock.advance(1s);
    ASSERT_TRUE(test::pumpUntil([&] { return r.row("활성 시간") != seen.back(); }));
    seen.push_back(r.row("활성 시간"));
  }
  EXPECT_EQ(seen.size(), 4u);
  r.feeds->back().close();
  ASSERT_TRUE(test::pumpUntil([&] { return !r.s().runs->contains(r.id); }));
  test::pumpTurns(2);
  EXPECT_FALSE(sheet.ticking());
  const std::string after = r.row("활성 시간");
  clock.advance(3s);
  test::pumpTurns(10);
  EXPECT_EQ(r.row("활성 시간"), after);
}

TEST(GoalSheet, PauseAndClearStayOpenResumeCloses) {
  GoalRig r;
  r.model().setGoal("모든 테스트가 통과한다");
  ASSERT_TRUE(r.started());
  GoalSheet* sheet = &r.open();
  ASSERT_TRUE(test::pumpUntil([&] { return sheet->pauseButton()->isEnabled(); }));
  sheet->pauseButton()->click();
  // Pausing a running goal stops the run (its stream ends as the engine's would); the sheet stays and shows
  // the paused goal.
  ASSERT_TRUE(r.close());
  ASSERT_TRUE(test::pumpUntil([&] { return sheet->resumeButton()->isEnabled(); }));
  EXPECT_EQ(r.finished, -1);
  EXPECT_FALSE(sheet->pauseButton()->isEnabled());
  sheet->resumeButton()->click();
  EXPECT_EQ(r.finished, QDialog::Accepted);
  EXPECT_TRUE(test::pumpUntil([&] { return r.feeds->size() == 2; }));  // resuming sends the goal's prompt again

  sheet = &r.open();
  r.finished = -1;
  sheet->clearButton()->click();
  ASSERT_TRUE(test::pumpUntil([&] { return sheet->noGoal()->isVisibleTo(sheet); }));
  EXPECT_EQ(r.finished, -1);
  EXPECT_EQ(sheet->primaryButton()->text().toStdString(), "목표 정하고 시작");
  r.feeds->back().close();
  ASSERT_TRUE(test::pumpUntil([&] { return !r.s().runs->contains(r.id); }));
}

}  // namespace
}  // namespace quv::app
