// The settings window's workflow page over the real model and session store, with a small pack sealed in memory:
// a build without a pack, no session, the folder's report with and without the pack's digests, and the three
// reads it makes (shown, the switch, "다시 읽기"), never on another selection.
#include "app/settings/workflow_settings.h"

#include <gtest/gtest.h>

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <memory>

#include "app/model/model_fixture.h"
#include "app/model/session_fixture.h"
#include "app/platform/view_env.h"
#include "engine/workflow/setup/setup_status.h"
#include "engine/workflow/tools/small_pack.h"
#include "support/app/event_loop.h"
#include "support/app/recording_notifier.h"

namespace quv::app {
namespace {

using workflow::WorkflowPackContent;

// The page is built on references to the model and the view, so it is declared after them and
// destroyed before them. It gets the pack through a function that reads the pack member at each
// call, so a test can set the pack to null before show().
struct PageRig {
  test::ModelFixture f;
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  std::unique_ptr<WorkflowSettings> page;
  const WorkflowPackContent* pack = &workflow::test::smallPack();

  PageRig() { f.make(); }
  // Makes a new page each time and gives it two turns of the event loop, so the read that comes
  // with being shown is done on return.
  WorkflowSettings& show() {
    page = std::make_unique<WorkflowSettings>(*f.model, *view, [this] { return pack; });
    page->resize(600, 500);
    page->show();
    test::pumpTurns(2);
    return *page;
  }
  // A session in `folder`, opened and selected; its folder.
  std::filesystem::path select(const std::string& folder) {
    const SessionMeta meta = f.newSession(folder);
    f.model->reloadSessions();
    f.model->openSession(meta.id);
    EXPECT_TRUE(test::shown(f));
    EXPECT_TRUE(f.model->selectedMeta().has_value());
    return meta.cwd;
  }
  std::string shown() const { return page->report()->toPlainText().toStdString(); }
  // The expected text comes from running the engine's own report on the same folder. The tests
  // therefore check which folder and which detail the page shows, not the wording of the report.
  std::string report(const std::filesystem::path& folder, bool verbose) const {
    return workflow::WorkflowSetupStatus::run(folder, *pack, verbose).text;
  }
};

// A session is selected on purpose: the missing pack wins over it, and the switch has nothing to
// add.
TEST(WorkflowSettingsPage, WithoutAPackOnlyItsLine) {
  PageRig r;
  r.pack = nullptr;
  r.select("p");
  r.show();
  EXPECT_EQ(r.shown(), "이 빌드에는 워크플로우 팩이 없습니다.");
  r.page->verboseSwitch()->setChecked(true);
  EXPECT_EQ(r.shown(), "이 빌드에는 워크플로우 팩이 없습니다.");
}

// Without a session there is no folder to report on, so reading again gives the same hint.
// Selecting a session leaves the hint standing until the button asks for a read.
TEST(WorkflowSettingsPage, WithoutASessionTheHintEndsInThePacksVersion) {
  PageRig r;
  r.show();
  const std::string hint = "세션을 고르면 그 폴더의 상태를 보입니다.\n워크플로우 팩: " + r.pack->version();
  EXPECT_EQ(r.shown(), hint);
  r.page->reloadButton()->click();
  EXPECT_EQ(r.shown(), hint);
  // A selection shows nothing new by itself; the next read does.
  const auto folder = r.select("p");
  EXPECT_EQ(r.shown(), hint);
  r.page->reloadButton()->click();
  EXPECT_EQ(r.shown(), r.report(folder, false));
}

// Reads are counted from the first showing, which makes exactly one. Each flip of the switch adds
// one more, on and off alike, so the text changes without the button.
TEST(WorkflowSettingsPage, TheSwitchRereadsWithAndWithoutTheDigests) {
  PageRig r;
  const auto folder = r.select("p");
  r.show();
  const int shownReads = r.page->reads();
  EXPECT_EQ(shownReads, 1);
  EXPECT_EQ(r.shown(), r.report(folder, false));
  // The plain report must leave the digest out, otherwise the check with the switch on would prove
  // nothing.
  EXPECT_EQ(r.shown().find("원본 digest"), std::string::npos);
  EXPECT_NE(r.shown().find("이 폴더: init 안 됨"), std::string::npos);

  r.page->verboseSwitch()->setChecked(true);
  EXPECT_EQ(r.page->reads(), shownReads + 1);
  EXPECT_EQ(r.shown(), r.report(folder, true));
  EXPECT_NE(r.shown().find("원본 digest: " + r.pack->pin().distributionDigest), std::string::npos);
  EXPECT_NE(r.shown().find("원본 커밋: " + r.pack->pin().sourceRevision), std::string::npos);

  r.page->verboseSwitch()->setChecked(false);
  EXPECT_EQ(r.page->reads(), shownReads + 2);
  EXPECT_EQ(r.shown(), r.report(folder, false));
}

// The page keeps the first folder's report when the selection moves to q, and picks up the new
// folder when it is hidden and shown again.
TEST(WorkflowSettingsPage, AnotherSelectionWaitsForAReadOrANewShowing) {
  PageRig r;
  const auto first = r.select("p");
  r.show();
  EXPECT_EQ(r.shown(), r.report(first, false));
  const auto second = r.select("q");
  // The extra turns give an unwanted read the chance to happen before the count is checked.
  test::pumpTurns(3);
  EXPECT_EQ(r.page->reads(), 1);
  EXPECT_EQ(r.shown(), r.report(first, false));

  r.page->hide();
  r.page->show();
  test::pumpTurns(2);
  EXPECT_EQ(r.page->reads(), 2);
  EXPECT_EQ(r.shown(), r.report(second, false));
  // The second folder's path must appear in the text, which rules out passing with a report that
  // merely looks alike for both folders.
  EXPECT_NE(r.shown().find(second.string()), std::string::npos);
}

TEST(WorkflowSettingsPage, TheReportIsMonospacedSelectableAndScrolls) {
  PageRig r;
  r.select("p");
  r.show();
  QPlainTextEdit* report = r.page->report();
  EXPECT_TRUE(report->isReadOnly());
  EXPECT_TRUE(report->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
  // QFontInfo describes the font that was really matched, so this fails when a fixed pitch was
  // requested but the system supplied another font.
  EXPECT_TRUE(QFontInfo(report->font()).fixedPitch());
  EXPECT_EQ(report->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  report->selectAll();
  // Qt returns selected text with the paragraph separator U+2029 in place of each line break, so
  // the expected text is converted in the same way before comparing.
  EXPECT_EQ(report->textCursor().selectedText().toStdString(),
            QString::fromStdString(r.shown()).replace(QLatin1Char('\n'), QChar(0x2029)).toStdString());
}

}  // namespace
}  // namespace quv::app
