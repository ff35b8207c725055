/*
 * Checks the three-pane splitter against its two inputs, the visibility flags in the preferences
 * and the shared PaneLayout that names the maximised pane. SplitRig shows a real PaneSplit,
 * changes a flag, the layout or a divider, pumps the event loop, and reads back the pane widths
 * and flags. Influence runs both ways: flags open and shut the side panes, and dragging a side
 * pane shut or open writes its flag. Widths are indexed 0 for the chat, 1 for the terminal and 2
 * for the browser.
 */
#include "app/shell/pane_split.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "core/settings/app_preferences.h"
#include "support/app/event_loop.h"
#include "support/app/test_env.h"

namespace quv::test {
namespace {

using app::PaneLayout;
using app::PaneSplit;
using Pane = PaneLayout::Pane;

struct SplitRig {
  SplitRig() { make(); }
  void make() {
    // The old split has to go first: make_unique runs before the assignment releases the old
    // pointer, so without this reset two splits would live on the same preferences and layout for
    // a moment.
    split.reset();
    split = std::make_unique<PaneSplit>(*t->env.preferences, layout);
    // The fixed width is what the pixel numbers in the tests rest on, such as the 2000 pixel drags
    // that overshoot either edge.
    split->resize(1500, 600);
    split->show();
    pumpTurns(3);
  }
  QList<int> sizes() const { return split->sizes(); }
  std::optional<bool> flag(std::string_view key) const { return t->env.preferences->store().boolean(key); }
  void setFlag(std::string_view key, bool value) {
    t->env.preferences->setBoolean(key, value);
    pumpTurns(2);
  }
  // Drags the divider before pane `index` by `dx` pixels, as a user would.
  void drag(int index, int dx) {
    QSplitterHandle* handle = split->handle(index);
    const QPoint from = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 10; ++step) {
      // The left button is passed as held as well, because QSplitterHandle ignores a move without
      // it. The global position matters too, since the handle works out its new place from that.
      QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(dx * step / 10, 0)),
                       QPointF(handle->mapToGlobal(from + QPoint(dx * step / 10, 0))), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(handle, &move);
    }
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(dx, 0));
    pumpTurns(3);
  }

  // The environment and the layout are declared before the split, so they outlive it: members are
  // destroyed in reverse order, and the split was built on both.
  std::unique_ptr<TestEnv> t = makeTestEnv();
  PaneLayout layout;
  std::unique_ptr<PaneSplit> split;
};

TEST(PaneSplit, SidePanesFollowTheirFlagsAndTheMaximisedPane) {
  SplitRig rig;
  EXPECT_GT(rig.sizes()[0], 0);
  EXPECT_EQ(rig.sizes()[1], 0);
  EXPECT_EQ(rig.sizes()[2], 0);
  rig.setFlag(app_preferences::terminalVisibleKey, true);
  rig.setFlag(app_preferences::browserVisibleKey, true);
  EXPECT_GE(rig.sizes()[1], 280);
  EXPECT_GE(rig.sizes()[2], 320);

  // Maximising the terminal collapses the chat and the browser and leaves the browser's flag alone.
  rig.layout.setMaximized(Pane::terminal);
  pumpTurns(3);
  EXPECT_EQ(rig.sizes()[0], 0);
  EXPECT_GT(rig.sizes()[1], 0);
  EXPECT_EQ(rig.sizes()[2], 0);
  // Collapsing by maximising must not look like the user closing the browser, or the restore below
  // would have no flag to bring it back.
  EXPECT_EQ(rig.flag(app_preferences::browserVisibleKey), true);
  // Restoring shows the browser again while its flag is on.
  rig.layout.setMaximized(std::nullopt);
  pumpTurns(3);
  EXPECT_GT(rig.sizes()[0], 0);
  EXPECT_GT(rig.sizes()[2], 0);
  // With its flag off it stays shut after a restore.
  rig.layout.setMaximized(Pane::terminal);
  // The browser is already collapsed here, so its width does not change now; the restore has to
  // follow the current flag and not the widths from before.
  rig.setFlag(app_preferences::browserVisibleKey, false);
  rig.layout.setMaximized(std::nullopt);
  pumpTurns(3);
  EXPECT_EQ(rig.sizes()[2], 0);
}

TEST(PaneSplit, DraggingASidePaneShutOrOpenWritesItsFlag) {
  SplitRig rig;
  rig.setFlag(app_preferences::terminalVisibleKey, true);
  // Divider 1 lies between chat and terminal, divider 2 between terminal and browser.
  rig.drag(2, 2000);  // the terminal's right edge to the window's edge: the terminal takes the browser's place
  rig.drag(1, 2000);  // the divider between chat and terminal to the edge: the terminal collapses
  EXPECT_EQ(rig.sizes()[1], 0);
  EXPECT_EQ(rig.flag(app_preferences::terminalVisibleKey), false);
  rig.drag(1, -400);
  EXPECT_GT(rig.sizes()[1], 0);
  EXPECT_EQ(rig.flag(app_preferences::terminalVisibleKey), true);
}

TEST(PaneSplit, DraggingTheBrowserShutOrOpenWritesOnlyItsOwnFlag) {
  SplitRig rig;
  rig.setFlag(app_preferences::terminalVisibleKey, true);
  rig.setFlag(app_preferences::browserVisibleKey, true);
  rig.drag(2, 2000);  // the divider between terminal and browser to the edge: the browser collapses
  EXPECT_EQ(rig.sizes()[2], 0);
  EXPECT_EQ(rig.flag(app_preferences::browserVisibleKey), false);
  EXPECT_EQ(rig.flag(app_preferences::terminalVisibleKey), true);
  rig.drag(2, -200);
  EXPECT_GE(rig.sizes()[2], 320);
  EXPECT_EQ(rig.flag(app_preferences::browserVisibleKey), true);
  EXPECT_EQ(rig.flag(app_preferences::terminalVisibleKey), true);
}

TEST(PaneSplit, TheChatStopsAtItsMinimumWhileNothingIsMaximised) {
  SplitRig rig;
  rig.setFlag(app_preferences::terminalVisibleKey, true);
  rig.drag(1, -2000);
  // The drag overshoots the left edge, yet the chat stops at exactly 360 instead of collapsing as
  // the side panes do.
  EXPECT_EQ(rig.sizes()[0], 360);
}

TEST(PaneSplit, TheDividerPositionsSurviveARebuildAndGarbageGivesTheInitialWidths) {
  SplitRig rig;
  rig.setFlag(app_preferences::terminalVisibleKey, true);
  rig.drag(1, -100);
  const QList<int> before = rig.sizes();
  // If the drag had shut the terminal, or stored no state, equal widths after the rebuild would
  // not show that a position was restored.
  ASSERT_TRUE(rig.flag(app_preferences::terminalVisibleKey).value_or(false));
  ASSERT_TRUE(rig.t->env.preferences->store().text(PaneSplit::stateKey).has_value());
  rig.make();
  EXPECT_EQ(rig.sizes(), before);

  for (const char* garbage : {"not base64 !!", "AAAA", ""}) {
    SCOPED_TRACE(garbage);
    rig.t->env.preferences->setText(PaneSplit::stateKey, garbage);
    rig.make();
    // The terminal's flag is still on and the browser's is off, so a 420 wide terminal leaves
    // about 1500 - 420 = 1080 for the chat, less the dividers, well over 520.
    EXPECT_GE(rig.sizes()[0], 520);
    EXPECT_EQ(rig.sizes()[1], 420);
  }
}

TEST(PaneSplit, TheMaximizeButtonTogglesItsPaneAndSaysWhatItWillDo) {
  SplitRig rig;
  app::BundledIcons icons;
  // Both buttons share one layout, so a click on either can change what the other offers. The
  // label names the next action: "최대화" maximises and "되돌리기" restores.
  app::MaximizeButton terminal(rig.layout, Pane::terminal, icons);
  app::MaximizeButton browser(rig.layout, Pane::browser, icons);
  EXPECT_EQ(terminal.toolTip().toStdString(), "최대화");
  terminal.click();
  EXPECT_EQ(rig.layout.maximized(), Pane::terminal);
  EXPECT_EQ(terminal.toolTip().toStdString(), "되돌리기");
  EXPECT_EQ(terminal.accessibleName().toStdString(), "되돌리기");
  EXPECT_EQ(browser.toolTip().toStdString(), "최대화");
  browser.click();  // the other pane takes over
  EXPECT_EQ(rig.layout.maximized(), Pane::browser);
  browser.click();
  EXPECT_EQ(rig.layout.maximized(), std::nullopt);
}

}  // namespace
}  // namespace quv::test
