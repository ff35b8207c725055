/*
 * Drives the compact sheet with a compaction that ends only when the test says so. The sheet gets
 * FakeCompaction's coroutine as its callback: pressing the button runs it to its suspension point
 * with the model marked compacting, the test looks at the sheet in that state, and finish()
 * resumes it to the end. The sheet and the fake share the model's state, so the fake needs its
 * model before the button is pressed.
 */
#include <gtest/gtest.h>

#include <QtGui/QCloseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <coroutine>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/sheets/compact_sheet.h"
#include "sheet_test_rig.h"

namespace quv::app {
namespace {

const QString captionEmpty = QStringLiteral("비워 두면 오래된 도구 출력만 지우고, 그래도 컨텍스트의 85%를 넘으면 요약합니다.");
const QString captionDirective = QStringLiteral("모델이 이 지시에 따라 대화를 요약합니다. 요약과 마지막 메시지 두 개만 남습니다.");

// A compaction the test ends: it marks the model compacting, records the instruction, waits until the test
// finishes it (with or without a failure notice) and clears the mark.
struct FakeCompaction {
  AppModel* model = nullptr;
  std::vector<std::string> directives;
  // The suspended run, or an empty handle when none waits.
  std::coroutine_handle<> waiting;
  // Set before finish() to end the run with this notice; left empty, the run ends without one.
  std::optional<std::string> failure;

  // Suspends every time, as await_ready() is false, and leaves the handle with the fake for
  // finish() to resume.
  struct Wait {
    FakeCompaction& fake;
    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<> handle) { fake.waiting = handle; }
    void await_resume() const {}
  };
  // The task starts running when it is called, so the directive is recorded by the time a click
  // returns. It is taken by value because the coroutine outlives the call.
  QCoro::Task<> run(std::string directive) {
    directives.push_back(directive);
    model->state().isCompacting = true;
    co_await Wait{*this};
    model->state().isCompacting = false;
    if (failure) model->setNotice(*failure);
  }
  // The handle is emptied before the resume, so a second call, or one with no run waiting, does
  // nothing.
  void finish() {
    if (auto handle = std::exchange(waiting, {})) handle.resume();
  }
  CompactSheet::Compact compact() {
    return [this](std::string directive) { return run(std::move(directive)); };
  }
};

// The sheet is declared after the fake, so it is destroyed first; its callback holds a pointer to
// the fake.
struct CompactRig : ContextSheetRig {
  FakeCompaction fake;
  std::unique_ptr<CompactSheet> sheet;
  CompactRig() {
    fake.model = &model();
    sheet = std::make_unique<CompactSheet>(model(), *view, nullptr, fake.compact());
    sheet->open();
    QApplication::processEvents();
  }
  void type(const QString& text) { sheet->field()->setPlainText(text); }
};

// Blank is judged after trimming, but the text is passed on untouched: "  \n" shows the caption
// for an empty field, yet the directive recorded is still "  \n".
TEST(CompactSheet, TheCaptionFollowsTheTrimmedTextAndTheTextGoesAsTyped) {
  struct Row {
    QString typed;
    QString caption;
  };
  for (const Row& row : {Row{"", captionEmpty}, Row{"  \n", captionEmpty}, Row{"keep", captionDirective}}) {
    SCOPED_TRACE(row.typed.toStdString());
    CompactRig r;
    r.type(row.typed);
    EXPECT_EQ(r.sheet->caption()->text(), row.caption);
    r.sheet->compactButton()->click();
    EXPECT_EQ(r.fake.directives, std::vector<std::string>{row.typed.toStdString()});
    r.fake.finish();
  }
}

TEST(CompactSheet, CompactTurnsOffWhenARunStartsAndCancelStillWorks) {
  CompactRig r;
  ASSERT_TRUE(r.sheet->compactButton()->isEnabled());
  r.run();
  ASSERT_TRUE(test::pumpUntil([&] { return !r.sheet->compactButton()->isEnabled(); }));
  EXPECT_TRUE(r.sheet->cancelButton()->isEnabled());
  QTest::keyClick(r.sheet.get(), Qt::Key_Escape);
  EXPECT_FALSE(r.sheet->isVisible());
  EXPECT_EQ(r.sheet->result(), QDialog::Rejected);
}

TEST(CompactSheet, NothingClosesItWhileItCompacts) {
  CompactRig r;
  r.sheet->compactButton()->click();
  ASSERT_TRUE(test::pumpUntil([&] { return r.sheet->progressRow()->isVisibleTo(r.sheet.get()); }));
  EXPECT_FALSE(r.sheet->cancelButton()->isEnabled());
  EXPECT_FALSE(r.sheet->compactButton()->isEnabled());
  QTest::keyClick(r.sheet.get(), Qt::Key_Escape);
  EXPECT_TRUE(r.sheet->isVisible()) << "Escape does nothing";
  EXPECT_FALSE(r.sheet->close()) << "closing is refused";
  EXPECT_TRUE(r.sheet->isVisible());
  r.fake.finish();
}

// A failure reaches the user as the model's notice, not through the sheet, so the result is
// Accepted either way.
TEST(CompactSheet, ItClosesAfterSuccessAndFailureAlike) {
  for (const std::optional<std::string>& failure : {std::optional<std::string>(), std::optional<std::string>("실패")}) {
    CompactRig r;
    r.fake.failure = failure;
    r.type("keep paths");
    QTest::keyClick(r.sheet->field(), Qt::Key_Return);
    ASSERT_EQ(r.fake.directives, std::vector<std::string>{"keep paths"}) << "Return presses 압축";
    EXPECT_TRUE(r.sheet->isVisible());
    r.fake.finish();
    EXPECT_FALSE(r.sheet->isVisible());
    EXPECT_EQ(r.sheet->result(), QDialog::Accepted);
  }
}

// The coroutine resumes after its sheet is gone, so the sheet's continuation must not touch it,
// and the compacting mark must still be cleared.
TEST(CompactSheet, DestroyedWhileCompacting) {
  CompactRig r;
  r.sheet->compactButton()->click();
  r.sheet.reset();
  r.fake.finish();
  EXPECT_FALSE(*r.s().isCompacting);
}

// The shown lines follow the text between two limits: empty gives 2, three lines give 3, seven
// give 4. Shift+Return must add a line without starting a compaction, which plain Return does.
TEST(CompactSheet, TheFieldGrowsFromTwoToFourLinesAndShiftReturnBreaksALine) {
  CompactRig r;
  DirectiveField* field = r.sheet->field();
  EXPECT_EQ(field->shownLines(), 2);
  const int two = field->height();
  r.type("a\nb\nc");
  EXPECT_EQ(field->shownLines(), 3);
  EXPECT_GT(field->height(), two);
  r.type("1\n2\n3\n4\n5\n6\n7");
  EXPECT_EQ(field->shownLines(), 4);
  const int four = field->height();
  r.type("");
  field->setFocus();
  QTest::keyClicks(field, "x");
  QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(field, "y");
  EXPECT_EQ(field->toPlainText(), QStringLiteral("x\ny"));
  EXPECT_TRUE(r.fake.directives.empty());
  EXPECT_LT(field->height(), four);
}

}  // namespace
}  // namespace quv::app
