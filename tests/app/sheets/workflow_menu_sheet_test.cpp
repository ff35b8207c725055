// The workflow menu sheet on its own: the top level's rows and chevrons, a level with its heading and back row,
// the picks it hands to its owner (a level opens in place; fills and runs go to the handler, the sheet stays
// until its owner closes it) and Escape, which picks nothing.
#include "app/sheets/workflow_menu_sheet.h"

#include <gtest/gtest.h>

#include <QtGui/QFontMetricsF>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>

#include <memory>

#include "app/platform/view_env.h"
#include "support/app/event_loop.h"
#include "support/app/recording_notifier.h"

namespace quv::app {
namespace {

// Each test builds its own MenuRig, which shows a real sheet and records all that leaves it: the
// pick handler appends path and flag to picks, and the dialog's finished signal stores its result.
// Clicks are sent as mouse events followed by two event loop turns, so the checks read the sheet
// after it has reacted. The rig never closes the sheet on a pick, which lets a test see that the
// sheet stays open by itself.
struct MenuRig {
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  std::vector<std::pair<std::string, bool>> picks;
  std::unique_ptr<WorkflowMenuSheet> sheet;
  // -1 stands for "still open": it is neither QDialog::Rejected (0) nor QDialog::Accepted (1).
  int finished = -1;

  MenuRig() {
    sheet = std::make_unique<WorkflowMenuSheet>(
        *view, [this](const std::string& path, bool fill) { picks.emplace_back(path, fill); });
    QObject::connect(sheet.get(), &QDialog::finished, [this](int result) { finished = result; });
    sheet->show();
    test::pumpTurns(2);
  }
  // Keeps the order of rows(), not the position on screen. A row without a button or with a hidden
  // one is left out, and isVisible() needs the sheet itself to be shown.
  std::vector<std::string> shownPaths() const {
    std::vector<std::string> paths;
    for (const auto& item : sheet->rows()) {
      QPushButton* row = sheet->row(item.path);
      if (row != nullptr && row->isVisible()) paths.push_back(item.path);
    }
    return paths;
  }
  // A missing row gives false too, so a false answer means "no chevron" only once shownPaths() has
  // shown that the row is there.
  bool chevron(const std::string& path) const {
    QPushButton* row = sheet->row(path);
    return row != nullptr && row->findChild<QLabel*>(QStringLiteral("chevron")) != nullptr;
  }
  void click(const std::string& path) {
    QPushButton* row = sheet->row(path);
    // A fatal failure leaves only this function; a caller that must stop as well wraps the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_NE(row, nullptr) << path;
    QTest::mouseClick(row, Qt::LeftButton);
    test::pumpTurns(2);
  }
};

TEST(WorkflowMenuSheet, TheTopLevelHasEightRowsAndChevronsOnTheThreeLevels) {
  MenuRig r;
  EXPECT_EQ(r.sheet->width(), WorkflowMenuSheet::sheetWidth);
  EXPECT_EQ(r.sheet->heading(), QStringLiteral("워크플로우"));
  EXPECT_EQ(r.shownPaths(),
            (std::vector<std::string>{"new", "init", "doctor", "issue", "mr", "pipeline", "setup", "upgrade"}));
  for (const std::string path : {"issue", "mr", "setup"}) EXPECT_TRUE(r.chevron(path)) << path;
  for (const std::string path : {"new", "init", "doctor", "pipeline", "upgrade"}) EXPECT_FALSE(r.chevron(path)) << path;
  EXPECT_FALSE(r.sheet->backButton()->isVisible());
  QLabel* name = r.sheet->row("doctor")->findChild<QLabel*>(QStringLiteral("name"));
  QLabel* label = r.sheet->row("doctor")->findChild<QLabel*>(QStringLiteral("label"));
  EXPECT_EQ(name->text(), QStringLiteral("doctor"));
  EXPECT_EQ(label->text(), QStringLiteral("상태 점검"));
  EXPECT_GE(name->width(), WorkflowMenuSheet::nameMinWidth);
  const QFontMetricsF metrics(name->font());
  // The narrowest and the widest letter advance equally only in a fixed-pitch font, so this checks
  // the name column's font without naming a family.
  EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char('i')), metrics.horizontalAdvance(QLatin1Char('M')));
}

TEST(WorkflowMenuSheet, ALevelOpensInPlaceAndBackReturnsToTheTop) {
  MenuRig r;
  r.click("setup");
  EXPECT_TRUE(r.picks.empty());
  EXPECT_EQ(r.finished, -1);
  EXPECT_EQ(r.sheet->level(), std::optional<std::string>("setup"));
  EXPECT_EQ(r.sheet->heading(), QStringLiteral("워크플로우 › setup"));
  EXPECT_EQ(r.shownPaths(),
            (std::vector<std::string>{"setup labels", "setup ci", "setup protect", "setup hook"}));
  // Shown by their last word, after them the back row.
  EXPECT_EQ(r.sheet->row("setup ci")->findChild<QLabel*>(QStringLiteral("name"))->text(), QStringLiteral("ci"));
  ASSERT_TRUE(r.sheet->backButton()->isVisible());
  EXPECT_GT(r.sheet->backButton()->y(), r.sheet->row("setup hook")->y());
  EXPECT_EQ(r.sheet->backButton()->findChild<QLabel*>()->text(), QStringLiteral("← 뒤로"));

  QTest::mouseClick(r.sheet->backButton(), Qt::LeftButton);
  test::pumpTurns(2);
  EXPECT_EQ(r.sheet->level(), std::nullopt);
  EXPECT_EQ(r.sheet->heading(), QStringLiteral("워크플로우"));
  EXPECT_EQ(r.shownPaths().size(), 8u);
  EXPECT_FALSE(r.sheet->backButton()->isVisible());
  EXPECT_TRUE(r.picks.empty());
}

TEST(WorkflowMenuSheet, PicksGoToTheOwnerAsPathAndFlag) {
  const struct {
    std::vector<std::string> clicks;
    std::pair<std::string, bool> pick;
  } cases[] = {
      {{"pipeline"}, {"pipeline status", false}},  // its only row, without opening a level
      {{"issue", "issue draft"}, {"issue draft", true}},
      {{"mr", "mr status"}, {"mr status", false}},
      {{"mr", "mr merge"}, {"mr merge", true}},
      {{"setup", "setup hook"}, {"setup hook", false}},
      {{"new"}, {"new", false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pick.first);
    // A new rig for each case, because after a pick the sheet is still open at the level it had
    // reached.
    MenuRig r;
    for (const std::string& path : c.clicks) ASSERT_NO_FATAL_FAILURE(r.click(path));
    // Exactly one entry: for "mr", "mr merge" the first click only opens the level, and the second
    // records ("mr merge", true).
    EXPECT_EQ(r.picks, (std::vector<std::pair<std::string, bool>>{c.pick}));
    // The owner closes it.
    EXPECT_TRUE(r.sheet->isVisible());
  }
}

TEST(WorkflowMenuSheet, EscapeAndCloseEndItWithNoPick) {
  for (const bool escape : {true, false}) {
    MenuRig r;
    // Both ways out start inside a level, so Escape has to end the dialog there and not just step
    // back to the top.
    r.click("issue");
    if (escape) {
      QTest::keyClick(r.sheet.get(), Qt::Key_Escape);
    } else {
      r.sheet->closeButton()->click();
    }
    test::pumpTurns(2);
    EXPECT_EQ(r.finished, QDialog::Rejected);
    EXPECT_TRUE(r.picks.empty());
  }
}

}  // namespace
}  // namespace quv::app
