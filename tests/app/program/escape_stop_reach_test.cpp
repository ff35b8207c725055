// Escape in the program's composer while a run goes on: it stops the run as the stop button does, unless
// something before it takes the key: an input method's composition (it only ends the composition), an open
// suggestion (it only drops it), a menu of the composer (it only closes it). On the approval sheet Escape
// still denies the call, and the run goes on.
#include <gtest/gtest.h>

#include <QtGui/QInputMethodEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include "app/chat/approval_dialog.h"
#include "served_window.h"
#include "support/fake_anthropic.h"

namespace quv::test {
namespace {

Response stalled() { return FakeAnthropicStream().messageStart(10).response(fake_stream::Ending::stall); }

Response saying(std::string_view text) {
  return FakeAnthropicStream().messageStart(10).textBlock(0, {std::string(text)}).messageDelta("end_turn", 3)
      .messageStop().response();
}

struct Rig : ServedWindow {
  QPlainTextEdit* input() { return app->window().findChild<QPlainTextEdit*>(QStringLiteral("messageInput")); }
  // Sends a prompt whose answer stalls, and waits until the run is on.
  void startStalledRun() {
    models.answer(stalled());
    ASSERT_NO_FATAL_FAILURE(send(QStringLiteral("hello")));
    ASSERT_TRUE(pumpUntil([&] { return m().isRunning() && models.calls() >= 1; }));
    pumpTurns(2);
    input()->setFocus();
  }
  void escape() {
    QTest::keyClick(input(), Qt::Key_Escape);
    pumpTurns(3);
  }
  void finish() {
    if (m().isRunning()) m().stop();
    models.server.release();
    ASSERT_TRUE(pumpUntil([&] { return !m().isRunning(); }));
  }
};

TEST(ProgramEscape, EscapeInTheComposerStopsARunAsTheStopButtonDoes) {
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.show());
  ASSERT_NO_FATAL_FAILURE(rig.startStalledRun());
  rig.escape();
  EXPECT_TRUE(pumpUntil([&] { return !rig.m().isRunning(); }));
  // A stop, not a failure: the run's end reads "중지됨".
  const auto& items = rig.m().state().transcript->items();
  ASSERT_FALSE(items.empty());
  const auto* end = std::get_if<ChatItem::Result>(&items.back().kind);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->summary.subtype, RunResult::Subtype::cancelled);
  // With no run, Escape changes nothing.
  rig.input()->setPlainText(QStringLiteral("draft"));
  rig.escape();
  EXPECT_EQ(rig.input()->toPlainText().toStdString(), "draft");
  rig.finish();
}

TEST(ProgramEscape, EscapeDuringAHangulCompositionOnlyEndsTheComposition) {
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.show());
  ASSERT_NO_FATAL_FAILURE(rig.startStalledRun());
  QInputMethodEvent composing(QStringLiteral("하"), {});
  QApplication::sendEvent(rig.input(), &composing);
  rig.escape();
  EXPECT_TRUE(rig.m().isRunning());
  // An input method that ends the composition itself and then hands the Escape on: the key is still the
  // composition's.
  QApplication::sendEvent(rig.input(), &composing);
  QInputMethodEvent committed;
  committed.setCommitString(QStringLiteral("한"));
  QApplication::sendEvent(rig.input(), &committed);
  rig.escape();
  EXPECT_TRUE(rig.m().isRunning());
  // Once the composition is over, Escape stops the run.
  QApplication::sendEvent(rig.input(), &composing);
  QApplication::sendEvent(rig.input(), &committed);
  QTest::keyClick(rig.input(), Qt::Key_A);
  rig.input()->clear();
  rig.escape();
  EXPECT_TRUE(pumpUntil([&] { return !rig.m().isRunning(); }));
  rig.finish();
}

TEST(ProgramEscape, EscapeOnAnOpenSuggestionOnlyDropsIt) {
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.show());
  ASSERT_NO_FATAL_FAILURE(rig.startStalledRun());
  rig.m().state().suggestion = std::string("run the tests");
  pumpTurns(3);
  rig.escape();
  EXPECT_FALSE(rig.m().state().suggestion->has_value());
  EXPECT_TRUE(rig.m().isRunning());
  // The next Escape finds nothing before it.
  rig.escape();
  EXPECT_TRUE(pumpUntil([&] { return !rig.m().isRunning(); }));
  rig.finish();
}

TEST(ProgramEscape, EscapeOnTheApprovalSheetDeniesAndTheRunGoesOn) {
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.show());
  rig.models.answer(FakeAnthropicStream()
                        .messageStart(10)
                        .toolUseBlock(0, "toolu_1", "Bash", {R"({"command": "touch made-by-the-model"})"})
                        .messageDelta("tool_use", 5)
                        .messageStop()
                        .response());
  rig.models.answer(saying("done"));
  ASSERT_NO_FATAL_FAILURE(rig.send(QStringLiteral("make a file")));
  ASSERT_TRUE(pumpUntil([&] { return rig.app->window().findChild<app::ApprovalDialog*>() != nullptr &&
                                     rig.app->window().findChild<app::ApprovalDialog*>()->isVisible(); }));
  auto* sheet = rig.app->window().findChild<app::ApprovalDialog*>();
  QTest::keyClick(sheet, Qt::Key_Escape);
  ASSERT_TRUE(pumpUntil([&] { return !rig.m().isRunning(); }));
  EXPECT_GE(rig.models.calls(), 2u);
  const auto& items = rig.m().state().transcript->items();
  const auto* end = std::get_if<ChatItem::Result>(&items.back().kind);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->summary.subtype, RunResult::Subtype::success);
  EXPECT_FALSE(std::filesystem::exists(rig.t->home.path() / "proj" / "made-by-the-model"));
}

}  // namespace
}  // namespace quv::test
