// An answer's code block in the program's window: Korean comments keep the columns of the code around them,
// as in the terminal, and the block draws in the terminal's face; its language line stands inside the panel,
// under its top edge and above the rule under it, and its last line clear of its bottom edge (measured on the
// drawn pixels).
#include <gtest/gtest.h>

#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextFrame>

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

// The rows of `shot` where a line is drawn across the panel: in a strip left of the panel's text, the pixels
// unlike the panel's fill.
std::vector<int> ruledRows(const QImage& shot, int left, const QRect& rows, const QColor& fill) {
  std::vector<int> ruled;
  for (int y = rows.top(); y <= rows.bottom(); ++y) {
    for (int x = left + 3; x <= left + 7; ++x) {
      if (shot.pixelColor(x, y) != fill) {
        ruled.push_back(y);
        break;
      }
    }
  }
  return ruled;
}

TEST(ProgramCodeBlocks, TheLanguageLineStandsInsideThePanelAndTheLastLineClearOfItsEdge) {
  ProgramWindow w(true, true);
  w.start();
  ASSERT_TRUE(pumpUntil([&] { return w.signedIn(); }, 30s));
  w.openStoredSession({SessionEvent::message({Role::user, {TextBlock{"합계 함수"}}}),
                       SessionEvent::message({Role::assistant, {TextBlock{std::string(kAnswer) + "\n끝."}}})});
  app::AnswerView* answer = answerHolding(w, QStringLiteral("return sum"));
  ASSERT_NE(answer, nullptr);
  pumpTurns(3);
  const auto frames = answer->document()->rootFrame()->childFrames();
  ASSERT_EQ(frames.size(), 1);
  QAbstractTextDocumentLayout* layout = answer->document()->documentLayout();
  const QRect panel = layout->frameBoundingRect(frames.front()).toAlignedRect();
  const QRect language =
      layout->blockBoundingRect(answer->document()->findBlock(frames.front()->firstPosition())).toAlignedRect();
  const QRect last =
      layout->blockBoundingRect(answer->document()->findBlock(frames.front()->lastPosition())).toAlignedRect();
  ASSERT_EQ(answer->document()->findBlock(frames.front()->firstPosition()).text().toStdString(), "python");
  QTextCursor start(answer->document()->findBlock(frames.front()->firstPosition()));
  ASSERT_GT(answer->cursorRect(start).left(), panel.left() + 7) << "the strip measured stays left of the text";

  const QImage shot = answer->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const QColor fill = shot.pixelColor(panel.left() + 5, last.center().y());
  // Above the language line the panel's top edge, and no line crosses the language line.
  const std::vector<int> above = ruledRows(shot, panel.left(), QRect(0, panel.top(), 1, language.top() - panel.top()), fill);
  ASSERT_FALSE(above.empty()) << "no edge above the language line";
  EXPECT_LT(above.back(), language.top() - 1) << "the edge touches the language line";
  EXPECT_EQ(ruledRows(shot, panel.left(), QRect(0, language.top(), 1, language.height()), fill), std::vector<int>{})
      << "a line is drawn across the language line";
  // Below it the rule, then the code, and after the last line some room before the bottom edge.
  const std::vector<int> below = ruledRows(shot, panel.left(), QRect(0, language.bottom() + 1, 1, last.bottom() - language.bottom()), fill);
  ASSERT_FALSE(below.empty()) << "no rule under the language line";
  EXPECT_EQ(ruledRows(shot, panel.left(), QRect(0, last.bottom() + 1, 1, 4), fill), std::vector<int>{})
      << "the last line sits on the bottom edge";
  EXPECT_FALSE(ruledRows(shot, panel.left(), QRect(0, last.bottom() + 1, 1, panel.bottom() - last.bottom()), fill).empty())
      << "no bottom edge under the last line";
}

}  // namespace
}  // namespace quv::test
