// The workflow menu as the composer presents it over the real app model and a fed engine: "/workflow" opens the
// sheet over the composer's window, a fill pick leaves its line and notice in the composer and sends nothing, a
// run pick is performed 0.3 s later on the model's clock (the hook's notice, or the request sent as a user
// message), every showing starts at the top level, and Escape picks nothing.
#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>

#include <chrono>

#include "app/composer/composer.h"
#include "app/composer/workflow_menu_presenter.h"
#include "app/model/send_rig.h"
#include "app/platform/view_env.h"
#include "core/status/workflow_menu.h"
#include "support/app/recording_notifier.h"

namespace quv::app {
namespace {

using namespace std::chrono_literals;

struct MenuComposer {
  test::SendRig rig;
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  ComposerDraft draft;
  QWidget window;
  Composer* composer = nullptr;

  MenuComposer() {
    auto* column = new QVBoxLayout(&window);
    composer = Composer::over(rig.model(), draft, *view, nullptr, {}).release();
    column->addWidget(composer);
    window.resize(720, 300);
    window.show();
    test::pumpTurns(2);
  }
  WorkflowMenuPresenter& presenter() const { return *composer->findChild<WorkflowMenuPresenter*>(); }
  WorkflowMenuSheet* sheet() const { return presenter().sheet(); }
  bool flag() { return *rig.model().state().showWorkflowMenu; }
  std::optional<std::string> notice() { return *rig.model().state().notice; }

  // Types "/workflow" and sends it, as the user does; the sheet comes up over the window.
  void open() {
    auto* input = composer->findChild<QPlainTextEdit*>(QStringLiteral("messageInput"));
    input->setPlainText(QStringLiteral("/workflow"));
    test::pumpTurns(1);
    composer->controller().send(false);
    ASSERT_TRUE(test::pumpUntil([&] { return sheet() != nullptr && sheet()->isVisible(); }));
    EXPECT_TRUE(flag());
    EXPECT_EQ(sheet()->parentWidget(), &window);
  }
  void click(const std::string& path) {
    ASSERT_NE(sheet(), nullptr);
    QPushButton* row = sheet()->row(path);
    ASSERT_NE(row, nullptr) << path;
    QTest::mouseClick(row, Qt::LeftButton);
    test::pumpTurns(2);
  }
  bool closed() { return test::pumpUntil([&] { return sheet() == nullptr && !flag(); }); }
  // Moves the model's clock once its timers wait on it.
  void advance(std::chrono::milliseconds d) {
    ManualClock& clock = rig.f.t->manualClock();
    (void)clock.waitForSleeps(clock.sleepCalls(), 200ms);
    clock.advance(d);
    test::pumpTurns(3);
  }
};

TEST(WorkflowMenuInTheComposer, AFillPickLeavesTheLineAndTheNoticeAndSendsNothing) {
  MenuComposer c;
  ASSERT_NO_FATAL_FAILURE(c.open());
  ASSERT_NO_FATAL_FAILURE(c.click("issue"));
  EXPECT_TRUE(c.flag());
  ASSERT_NO_FATAL_FAILURE(c.click("issue draft"));
  ASSERT_TRUE(c.closed());
  EXPECT_EQ(c.draft.text, "/workflow issue draft ");
  EXPECT_EQ(c.notice(), std::optional<std::string>("workflow issue draft: 나머지를 입력하고 Enter"));
  c.advance(1s);
  EXPECT_TRUE(c.rig.prompts->empty());
}

TEST(WorkflowMenuInTheComposer, ARunPickIsPerformedAMomentAfterTheSheetCloses) {
  MenuComposer c;
  ASSERT_NO_FATAL_FAILURE(c.open());
  ASSERT_NO_FATAL_FAILURE(c.click("pipeline"));
  ASSERT_TRUE(c.closed());
  c.advance(290ms);
  EXPECT_TRUE(c.rig.prompts->empty());
  c.advance(10ms);
  ASSERT_TRUE(c.rig.started());
  EXPECT_EQ(*c.rig.prompts, std::vector<std::string>{*workflow_menu::prompt("pipeline status")});
  EXPECT_EQ(c.draft.text, "");
}

TEST(WorkflowMenuInTheComposer, TheHookPickOnlyShowsItsNotice) {
  MenuComposer c;
  ASSERT_NO_FATAL_FAILURE(c.open());
  ASSERT_NO_FATAL_FAILURE(c.click("setup"));
  ASSERT_NO_FATAL_FAILURE(c.click("setup hook"));
  ASSERT_TRUE(c.closed());
  c.advance(300ms);
  EXPECT_TRUE(test::pumpUntil([&] { return c.notice() == std::optional<std::string>(workflow_menu::noHook); }));
  c.advance(1s);
  EXPECT_TRUE(c.rig.prompts->empty());
}

TEST(WorkflowMenuInTheComposer, EscapePicksNothingAndTheNextShowingStartsAtTheTop) {
  MenuComposer c;
  ASSERT_NO_FATAL_FAILURE(c.open());
  ASSERT_NO_FATAL_FAILURE(c.click("mr"));
  ASSERT_EQ(c.sheet()->level(), std::optional<std::string>("mr"));
  QTest::keyClick(c.sheet(), Qt::Key_Escape);
  ASSERT_TRUE(c.closed());
  c.advance(1s);
  EXPECT_TRUE(c.rig.prompts->empty());
  EXPECT_EQ(c.notice(), std::nullopt);
  EXPECT_EQ(c.draft.text, "");

  ASSERT_NO_FATAL_FAILURE(c.open());
  EXPECT_EQ(c.sheet()->level(), std::nullopt);
  EXPECT_EQ(c.sheet()->heading(), QStringLiteral("워크플로우"));
  EXPECT_EQ(c.sheet()->rows().size(), 8u);
}

// The flag outlives a composer: one made while it is set shows the sheet once it stands in its window, and a
// composer that goes takes its sheet along and leaves the flag for the next one.
TEST(WorkflowMenuInTheComposer, TheSheetFollowsTheFlagAcrossComposers) {
  MenuComposer c;
  ASSERT_NO_FATAL_FAILURE(c.open());
  QPointer<WorkflowMenuSheet> first = c.sheet();
  delete c.composer;
  test::pumpTurns(2);
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(c.flag());

  ComposerDraft draft;
  c.composer = Composer::over(c.rig.model(), draft, *c.view, nullptr, {}).release();
  c.window.layout()->addWidget(c.composer);
  ASSERT_TRUE(test::pumpUntil([&] { return c.sheet() != nullptr && c.sheet()->isVisible(); }));
  EXPECT_EQ(c.sheet()->parentWidget(), &c.window);
  EXPECT_EQ(c.sheet()->level(), std::nullopt);
  QTest::keyClick(c.sheet(), Qt::Key_Escape);
  EXPECT_TRUE(c.closed());
  delete c.composer;
  c.composer = nullptr;
}

}  // namespace
}  // namespace quv::app
