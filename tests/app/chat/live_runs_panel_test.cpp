// The live runs panel over the app model's own subagent runner: a parent run on a scripted model starts
// background subagents whose model keeps them thinking, and the panel follows them: four lines at most and the
// further line, the elapsed time on the model's clock, the cut description and "생각 중", lines kept across
// redraws, the stop button that ends its task, and the panel hidden, with its timer off, once none runs.
#include "app/chat/live_runs_panel.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "app/controls/elided_label.h"
#include "background_subagents.h"
#include "model_fixture.h"
#include "support/app/recording_notifier.h"

namespace quv::app {
namespace {

using namespace std::chrono_literals;

// A panel in a shown host window over a model with one open session. The panel belongs to the host
// once it is in the layout, so the plain pointer is valid only while host lives.
struct PanelRig {
  test::ModelFixture f;
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  std::string id;
  std::shared_ptr<test::ScriptedProvider> children = std::make_shared<test::ScriptedProvider>();
  std::unique_ptr<QWidget> host;
  LiveRunsPanel* panel = nullptr;

  PanelRig() {
    AppModel& model = f.make();
    const Workspace workspace{SessionStore(f.t->env.paths.dataRoot)};
    const auto folder = f.t->home.path() / "proj";
    std::filesystem::create_directories(folder);
    id = workspace.newSession(folder, "m1", PermissionMode::defaultMode)->id;
    model.reloadSessions();
    model.openSession(id);
    // Opening a session finishes on later turns of the event loop, and the panel is built only
    // after the session is both open and selected.
    EXPECT_TRUE(test::pumpUntil([&] { return !model.isOpening() && model.selectedIsOpen(); }));
    host = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(host.get());
    panel = new LiveRunsPanel(model, *view);
    column->addWidget(panel);
    // The stretch takes the spare height of the 300 pixel window, so the panel is not pulled
    // taller than it needs.
    column->addStretch(1);
    host->resize(900, 300);
    host->show();
    test::pumpTurns(2);
  }
  // Cancelled tasks leave the list only as events are processed, so the destructor waits for an
  // empty list before it goes on. The host, and the panel with it, then goes while the model and
  // the view are still alive.
  ~PanelRig() {
    f.s().subagents->tasks().cancelAll();
    (void)test::pumpUntil([&] { return f.s().liveRuns->empty(); });
    host.reset();
  }

  void start(const std::vector<std::string>& descriptions) {
    test::startBackgroundSubagents(*f.model, id, children, descriptions);
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (LiveRunsPanel::Line* line : panel->lines()) out.push_back(line->text()->fullText().toStdString());
    return out;
  }
};

TEST(LiveRunsPanel, FourLinesAtMostAndTheFurtherLine) {
  struct Case {
    int runs;
    const char* more;  // nullptr: no further line
  };
  // Four runs fill the lines exactly and need no further line. Beyond that the label counts what
  // is left over: 5 - 4 = 1 and 7 - 4 = 3.
  for (const Case& c : {Case{4, nullptr}, Case{5, "… 1개 더"}, Case{7, "… 3개 더"}}) {
    SCOPED_TRACE(c.runs);
    PanelRig rig;
    // Asks whether the panel itself is hidden, relative to its host, before any run has started.
    EXPECT_FALSE(rig.panel->isVisibleTo(rig.host.get()));
    std::vector<std::string> descriptions;
    for (int i = 0; i < c.runs; ++i) descriptions.push_back("task " + std::to_string(i));
    // A fatal failure inside a helper only returns from that helper; this wrapper ends the test
    // too, before the lines are indexed.
    ASSERT_NO_FATAL_FAILURE(rig.start(descriptions));
    EXPECT_TRUE(rig.panel->isVisible());
    EXPECT_EQ(rig.panel->lines().size(), 4u);
    EXPECT_EQ(rig.panel->moreLabel()->isVisible(), c.more != nullptr);
    if (c.more) EXPECT_EQ(rig.panel->moreLabel()->text().toStdString(), c.more);
    // The lines follow the model's list, in its order.
    const auto& runs = *rig.f.s().liveRuns;
    // The object name carries the run's id, which ties each line to its entry in the list.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(rig.panel->lines()[i]->objectName().toStdString(), "liveRun:" + runs[i].id);
  }
}

TEST(LiveRunsPanel, TheLinesCountTheTimeUpOnTheModelsClockAndKeepTheirButtons) {
  PanelRig rig;
  // One character over the limit: the expected text is 60 letters and an ellipsis. The other
  // description is shown up to its line feed only.
  const std::string long61(61, 'x');
  ASSERT_NO_FATAL_FAILURE(rig.start({"first line\nsecond line", long61}));
  EXPECT_TRUE(rig.panel->ticking());
  const auto& runs = *rig.f.s().liveRuns;
  // This pointer and the button's are kept to compare at the end: lines that were built anew at
  // each tick would lose a press in progress.
  LiveRunsPanel::Line* first = rig.panel->line(runs[0].id);
  ASSERT_NE(first, nullptr);
  QToolButton* stop = first->stopButton();
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->toolTip().toStdString(), "이 백그라운드 작업 멈추기 (작업 " + runs[0].id + ")");
  EXPECT_EQ(first->text()->textFormat(), Qt::PlainText);
  EXPECT_EQ(rig.texts()[0], "● scout (백그라운드) · first line · 생각 중 · 0 토큰 · 0초");
  EXPECT_EQ(rig.texts()[1], "● scout (백그라운드) · " + std::string(60, 'x') + "… · 생각 중 · 0 토큰 · 0초");

  // The manual clock moves at once, but the text changes only when the panel next redraws, so the
  // test pumps events until it does.
  rig.f.t->manualClock().advance(75s);
  ASSERT_TRUE(test::pumpUntil([&] { return rig.texts()[0].ends_with("1분 15초"); })) << rig.texts()[0];
  // The total is now 75 + 3650 = 3725 seconds, or 1 hour, 2 minutes and 5 seconds; from an hour on
  // the seconds are not shown.
  rig.f.t->manualClock().advance(3650s);
  ASSERT_TRUE(test::pumpUntil([&] { return rig.texts()[0].ends_with("1시간 2분"); })) << rig.texts()[0];
  // The same line and button all along.
  EXPECT_EQ(rig.panel->line(runs[0].id), first);
  EXPECT_EQ(first->stopButton(), stop);
}

TEST(LiveRunsPanel, AForegroundRunHasNoStopButtonAndAnEmptyDescriptionNoPart) {
  PanelRig rig;
  const WallTime start = rig.f.t->clock->now() - 45s;
  // Set straight into the model's list, with no task behind it. The start lies 45 seconds before
  // the clock's time, which gives "45초", and 1500 tokens read "1.5K". The description is only
  // white space, so its part goes together with its separator.
  rig.f.s().liveRuns = std::vector<goals::LiveRun>{{"sub-1", rig.id, "reviewer", "  \n ", false, "Read", 1500, start}};
  test::pumpTurns(2);
  ASSERT_EQ(rig.panel->lines().size(), 1u);
  EXPECT_EQ(rig.panel->lines()[0]->stopButton(), nullptr);
  EXPECT_EQ(rig.texts()[0], "● reviewer · Read · 1.5K 토큰 · 45초");
  rig.f.s().liveRuns = std::vector<goals::LiveRun>{};
  test::pumpTurns(2);
  EXPECT_FALSE(rig.panel->ticking());
}

TEST(LiveRunsPanel, StopEndsTheBackgroundRunAndTheLastOneHidesThePanel) {
  PanelRig rig;
  ASSERT_NO_FATAL_FAILURE(rig.start({"one", "two"}));
  // Copies of the ids, since stopping a run changes the list they come from.
  const std::string firstID = (*rig.f.s().liveRuns)[0].id;
  const std::string secondID = (*rig.f.s().liveRuns)[1].id;
  QTest::mouseClick(rig.panel->line(firstID)->stopButton(), Qt::LeftButton);
  ASSERT_TRUE(test::pumpUntil([&] { return rig.f.s().liveRuns->size() == 1; }));
  // The model's list is already shorter here; the extra turns let the panel catch up before its
  // lines are checked.
  test::pumpTurns(2);
  EXPECT_EQ(rig.panel->line(firstID), nullptr);
  // Checks the runner as well as the display: one task has ended and the other still runs.
  EXPECT_EQ(rig.f.s().subagents->tasks().runningCount(rig.id), 1u);
  EXPECT_TRUE(rig.panel->ticking());

  // With the last run gone the panel must drop its line, hide itself and stop its timer, which the
  // first stop left running.
  QTest::mouseClick(rig.panel->line(secondID)->stopButton(), Qt::LeftButton);
  ASSERT_TRUE(test::pumpUntil([&] { return rig.f.s().liveRuns->empty(); }));
  test::pumpTurns(2);
  EXPECT_TRUE(rig.panel->lines().empty());
  EXPECT_FALSE(rig.panel->isVisibleTo(rig.host.get()));
  EXPECT_FALSE(rig.panel->ticking());
}

}  // namespace
}  // namespace quv::app
