// The live runs panel as the program reaches it: the chat column of the program's window holds it above the
// composer, hidden while the shown session has no running subagent, listing the session's background runs
// once they start, and hidden again once the stop buttons ended them.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QToolButton>

#include "app/chat/background_subagents.h"
#include "app/chat/live_runs_panel.h"
#include "app/composer/composer.h"
#include "app/controls/elided_label.h"
#include "program_window.h"

namespace quv::test {
namespace {

TEST(ProgramLiveRuns, TheChatColumnShowsTheSessionsRunsAboveTheComposer) {
  ProgramWindow w(true, true);
  w.start();
  ASSERT_TRUE(pumpUntil([&] { return w.signedIn(); }, 30s));
  const auto folder = w.t->home.path() / "proj";
  std::filesystem::create_directories(folder);
  const std::string id =
      Workspace{SessionStore(w.t->env.paths.dataRoot)}.newSession(folder, "m1", PermissionMode::defaultMode)->id;
  w.m().reloadSessions();
  w.m().openSession(id);
  ASSERT_TRUE(pumpUntil([&] { return !w.m().isOpening() && w.app->window().findChild<app::Composer*>() != nullptr; }));
  pumpTurns(3);

  auto* panel = w.app->window().findChild<app::LiveRunsPanel*>();
  ASSERT_NE(panel, nullptr);
  auto* composer = w.app->window().findChild<app::Composer*>();
  EXPECT_FALSE(panel->isVisible());
  EXPECT_FALSE(panel->ticking());

  auto children = std::make_shared<ScriptedProvider>();
  ASSERT_NO_FATAL_FAILURE(startBackgroundSubagents(w.m(), id, children, {"scan the tree", "read the docs"}));
  ASSERT_TRUE(panel->isVisible());
  EXPECT_LT(panel->mapTo(&w.app->window(), QPoint(0, 0)).y(), composer->mapTo(&w.app->window(), QPoint(0, 0)).y());
  ASSERT_EQ(panel->lines().size(), 2u);
  EXPECT_TRUE(panel->lines()[0]->text()->fullText().startsWith(QStringLiteral("● scout (백그라운드) · ")));

  for (const goals::LiveRun& run : std::vector<goals::LiveRun>(*w.m().state().liveRuns)) {
    QTest::mouseClick(panel->line(run.id)->stopButton(), Qt::LeftButton);
  }
  ASSERT_TRUE(pumpUntil([&] { return w.m().state().liveRuns->empty(); }));
  pumpTurns(2);
  EXPECT_FALSE(panel->isVisible());
  EXPECT_FALSE(panel->ticking());
}

}  // namespace
}  // namespace quv::test
