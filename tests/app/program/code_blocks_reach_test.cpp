// An answer's code block in the program's window: Korean comments keep the columns of the code around them,
// as in the terminal, and the block draws in the terminal's face.
#include <gtest/gtest.h>

#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>

#include "app/chat/answer_view.h"
#include "app/platform/fonts.h"
#include "program_window.h"

namespace quv::test {
namespace {

constexpr const char* kAnswer =
    "합계를 구합니다:\n\n"
    "```python\n"
    "def total(items):\n"
    "    # 합계 x\n"
    "    return sum(items)\n"
    "    # 빈 목록이면 0을 돌려줍니다\n"
    "```\n";

// The answer view whose document holds `text`, once drawn.
app::AnswerView* answerHolding(ProgramWindow& w, const QString& text) {
  app::AnswerView* found = nullptr;
  EXPECT_TRUE(pumpUntil([&] {
    for (auto* view : w.app->window().findChildren<app::AnswerView*>()) {
      if (view->isVisible() && view->document()->toPlainText().contains(text)) found = view;
    }
    return found != nullptr;
  }));
  return found;
}

// The left edge of the character `offset` characters into the first occurrence of `text`.
int xOf(app::AnswerView& view, const QString& text, int offset) {
  const QTextCursor match = view.document()->find(text);
  EXPECT_FALSE(match.isNull()) << text.toStdString();
  QTextCursor at(view.document());
  at.setPosition(match.selectionStart() + offset);
  return view.cursorRect(at).x();
}

TEST(ProgramCodeBlocks, HangulInACodeBlockKeepsTheColumns) {
  ProgramWindow w(true, true);
  w.start();
  ASSERT_TRUE(pumpUntil([&] { return w.signedIn(); }, 30s));
  const std::string id = w.openStoredSession({SessionEvent::message({Role::user, {TextBlock{"합계 함수"}}}),
                                                SessionEvent::message({Role::assistant, {TextBlock{kAnswer}}})});
  ASSERT_EQ(*w.m().state().selectedID, id);
  app::AnswerView* answer = answerHolding(w, QStringLiteral("return sum"));
  ASSERT_NE(answer, nullptr);
  pumpTurns(3);

  // Column 11 of both lines: "x" after two Hangul syllables (four columns, two characters) and the "s" of
  // "sum".
  const int afterHangul = xOf(*answer, QStringLiteral("    # 합계 x"), 9);
  const int below = xOf(*answer, QStringLiteral("    return sum"), 11);
  EXPECT_EQ(afterHangul, below);
  // Past a longer Korean run (column 18: the "0" after five syllables, the "m" of "items") as well.
  EXPECT_EQ(xOf(*answer, QStringLiteral("    # 빈 목록이면 0"), 13), xOf(*answer, QStringLiteral("    return sum(items)"), 18));
  EXPECT_GT(xOf(*answer, QStringLiteral("    return sum(items)"), 18), below);

  // The block draws in the face the terminal takes when no terminal font is chosen.
  const QTextCursor match = answer->document()->find(QStringLiteral("return sum"));
  ASSERT_FALSE(match.isNull());
  EXPECT_EQ(match.charFormat().font().families().value(0), app::Fonts::systemFixedFace());
}

}  // namespace
}  // namespace quv::test
