#include "app/chat/answer_view.h"

#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtGui/QFontInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QTextBlock>
#include <QtGui/QTextTable>

#include "app/chat/markdown_cache.h"
#include "app/platform/fonts.h"
#include "support/app/event_loop.h"
#include "support/app/test_env.h"

namespace quv::app {
namespace {

double pixelsOf(const QFont& font) { return font.pointSizeF() * 96.0 / 72.0; }

std::vector<QTextBlock> blocksOf(const QTextDocument& doc) {
  std::vector<QTextBlock> out;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) out.push_back(b);
  return out;
}

struct AnswerFixture {
  AnswerFixture() {
    view.resize(688, 400);
    view.show();
  }
  // Lays the whole document out at the view's width.
  void layOut() { view.document()->documentLayout()->documentSize(); }
  QTextBlock blockStarting(const QString& text) {
    for (const auto& b : blocksOf(*view.document())) {
      if (b.text().startsWith(text)) return b;
    }
    ADD_FAILURE() << "no block starting with " << text.toStdString();
    return {};
  }
  test::RecordingOpener opener;
  ManualClock clock{ManualClock::Sleeps::wait};
  MainTimers timers{clock};
  BundledIcons icons;
  AnswerView view{{opener, timers, icons}};
};

TEST(AnswerView, HeadingsScaleTheChatSizeAndOnlyTheFirstTwoLevelsGetSpaceAbove) {
  AnswerFixture f;
  f.view.setAnswer("intro\n# One\n## Two\n### Three\n#### Four", false);
  struct Case {
    const char* text;
    double pixels;
    double spaceAbove;
  };
  const Case cases[] = {{"One", 19.5, 4}, {"Two", 16.9, 4}, {"Three", 14.95, 0}, {"Four", 13, 0}};
  for (const auto& c : cases) {
    const QTextBlock block = f.blockStarting(c.text);
    const QFont font = block.begin().fragment().charFormat().font();
    EXPECT_NEAR(pixelsOf(font), c.pixels, 0.01) << c.text;
    EXPECT_EQ(font.weight(), QFont::Bold) << c.text;
    EXPECT_DOUBLE_EQ(block.blockFormat().topMargin(), AnswerView::kBlockSpacing + c.spaceAbove) << c.text;
  }
}

TEST(AnswerView, ListItemsHangUnderTheirTextAndIndentByDepth) {
  AnswerFixture f;
  f.view.setAnswer("- top\n  - middle\n    - deeper item " + std::string(400, 'w') + "\n", false);
  f.layOut();
  const QTextBlock deep = f.blockStarting(QStringLiteral("\u2022 deeper"));
  const QTextBlockFormat format = deep.blockFormat();
  // The marker starts at depth × 18; the text (and every wrapped line) at the hanging indent after it.
  EXPECT_DOUBLE_EQ(format.leftMargin() + format.textIndent(), 2 * AnswerView::kListIndent);
  EXPECT_GT(format.leftMargin(), 2 * AnswerView::kListIndent);
  ASSERT_GE(deep.layout()->lineCount(), 2);
  EXPECT_DOUBLE_EQ(deep.layout()->lineAt(1).x(), format.leftMargin());
}

TEST(AnswerView, DeepQuotesStayInsideAThirdOfTheWidth) {
  AnswerFixture f;
  std::string text;
  for (int depth = 1; depth <= 40; ++depth) text += std::string(static_cast<std::size_t>(depth), '>') + " level\n";
  f.view.setAnswer(text, false);
  for (const auto& block : blocksOf(*f.view.document())) {
    EXPECT_LE(block.blockFormat().leftMargin(), 688.0 / 3);
  }
}

TEST(AnswerView, OnlyWebAndMailLinksBecomeAnchorsAndReachTheOpener) {
  AnswerFixture f;
  f.view.setAnswer(
      "[a](https://example.com) [b](mailto:x@example.com) [c](javascript:alert(1)) [d](file:///etc/passwd) "
      "[e](x-foo:bar)\n\n| link |\n|---|\n| [t](https://table.example) |",
      false);
  QStringList anchors;
  for (QTextBlock b = f.view.document()->begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      if (it.fragment().charFormat().isAnchor()) anchors << it.fragment().charFormat().anchorHref();
    }
  }
  // Table cells are blocks of the table's frame, reached by walking the whole document.
  QTextCursor cursor(f.view.document());
  while (!cursor.atEnd()) {
    cursor.movePosition(QTextCursor::NextCharacter);
    if (auto table = cursor.currentTable()) {
      const QTextCharFormat format = table->cellAt(1, 0).firstCursorPosition().block().begin().fragment().charFormat();
      if (format.isAnchor() && !anchors.contains(format.anchorHref())) anchors << format.anchorHref();
    }
  }
  EXPECT_EQ(anchors, (QStringList{"https://example.com", "mailto:x@example.com", "https://table.example"}));
  for (const char* target : {"https://example.com", "mailto:x@example.com", "javascript:alert(1)", "file:///etc/passwd",
                             "x-foo:bar"}) {
    emit f.view.anchorClicked(QUrl(target));
  }
  EXPECT_EQ(f.opener.urls, (std::vector<std::string>{"https://example.com", "mailto:x@example.com"}));
}

TEST(AnswerView, TablesPadCellsAlignColumnsAndShadeTheHeader) {
  AnswerFixture f;
  f.view.setAnswer("| L | C | R | extra |\n|:--|:-:|--:|\n| a | b | c |", false);
  f.view.setAnswer("| L | C | R |\n|:--|:-:|--:|\n| a | b |\n\n| only | header |\n|---|---|", false);
  std::vector<QTextTable*> tables;
  QTextCursor cursor(f.view.document());
  while (!cursor.atEnd()) {
    cursor.movePosition(QTextCursor::NextCharacter);
    QTextTable* t = cursor.currentTable();
    if (t && (tables.empty() || tables.back() != t)) tables.push_back(t);
  }
  ASSERT_EQ(tables.size(), 2u);
  QTextTable* grid = tables[0];
  ASSERT_EQ(grid->rows(), 2);
  ASSERT_EQ(grid->columns(), 3);
  const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 2; ++r) {
      const QTextTableCell cell = grid->cellAt(r, c);
      EXPECT_EQ(cell.firstCursorPosition().block().blockFormat().alignment() & Qt::AlignHorizontal_Mask, aligns[c]);
      const QTextTableCellFormat format = cell.format().toTableCellFormat();
      EXPECT_EQ(format.leftPadding(), 8);
      EXPECT_EQ(format.topPadding(), 4);
      EXPECT_EQ(format.background().style() != Qt::NoBrush, r == 0);
    }
  }
  EXPECT_EQ(grid->cellAt(1, 2).firstCursorPosition().block().text(), "");  // padded by the parser
  EXPECT_EQ(tables[1]->rows(), 1);
}

TEST(AnswerView, CodeUsesTheTerminalFontAndFallsBackToTheFixedFont) {
  // The probed fixed-pitch face the terminal takes, not the system's fixed font as it stands.
  const QString fixedFamily = Fonts::systemFixedFace();
  for (const QString& family : {QStringLiteral("NoSuchFont"), QString()}) {
    AnswerFixture f;
    f.view.setFonts({{}, 13, family, 12});
    f.view.setAnswer("```\n" + std::string(500, 'c') + "\n```", false);
    f.layOut();
    const QTextBlock code = f.blockStarting("ccc");
    const QFont font = code.begin().fragment().charFormat().font();
    EXPECT_EQ(QFontInfo(font).family(), fixedFamily) << family.toStdString();
    EXPECT_NEAR(pixelsOf(font), 12, 0.01);
    EXPECT_GE(code.layout()->lineCount(), 2);  // a long line wraps inside the width
    EXPECT_LE(f.view.document()->idealWidth(), 688);
  }
}

// In any terminal face and size, a wide character takes two columns of the face's Latin letters, so that a
// line with Hangul, CJK or a full-width form keeps the columns of the lines around it.
TEST(AnswerView, WideCharactersInCodeTakeTwoColumns) {
  const std::string code = "```\nx = 1  # 합계 y\nx = 1  # 漢字 y\nx = 1  # ＡＢ y\nx = 1  # abcd y\n```";
  for (const QString& family : {QString(), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Nimbus Mono PS")}) {
    for (const double size : {11.0, 12.0, 13.0, 17.0}) {
      SCOPED_TRACE(family.toStdString() + " " + std::to_string(size));
      AnswerFixture f;
      f.view.setFonts({{}, 13, family, size});
      f.view.setAnswer(code, false);
      f.layOut();
      std::vector<int> xs;
      for (const QString& line : {QStringLiteral("x = 1  # 합계"), QStringLiteral("x = 1  # 漢字"),
                                  QStringLiteral("x = 1  # ＡＢ"), QStringLiteral("x = 1  # abcd")}) {
        const QTextBlock block = f.blockStarting(line);
        QTextCursor at(block);
        at.setPosition(block.position() + static_cast<int>(block.text().indexOf(QLatin1Char('y'))));
        xs.push_back(f.view.cursorRect(at).x());
      }
      EXPECT_EQ(xs, std::vector<int>(4, xs.front()));
      // The text itself is unchanged.
      EXPECT_EQ(f.blockStarting(QStringLiteral("x = 1  # 합계")).text(), QStringLiteral("x = 1  # 합계 y"));
    }
  }
}

// A row's view given another answer keeps the old drawing until the new one is drawn over it: the result is the
// drawing a view given the new answer alone makes, whatever came before (frames, tables, lists, nothing).
TEST(AnswerView, AnAnswerGivenInPlaceOfAnotherIsDrawnLikeOneGivenAlone) {
  const std::vector<std::string> answers{
      "plain words",
      "```py\nprint(1)\n```\nafter",
      "> quoted **bold**\n>\n> ```\nx\n```\n\nnext",
      "| k | v |\n|---|--:|\n| 1 | `2` |\n",
      "# Head\n\n- a\n  - b\n\n---\n\n[docs](https://example.com)",
      "",
  };
  for (const std::string& before : answers) {
    for (const std::string& after : answers) {
      for (const bool streaming : {false, true}) {
        AnswerFixture reused;
        reused.view.setAnswer(before, false);
        reused.view.clearAnswer(true);
        reused.view.setAnswer(after, streaming);
        AnswerFixture alone;
        alone.view.setAnswer(after, streaming);
        const std::string label = "\"" + before + "\" then \"" + after + (streaming ? "\" streaming" : "\"");
        EXPECT_EQ(reused.view.document()->toHtml(), alone.view.document()->toHtml()) << label;
        EXPECT_EQ(reused.view.grab().toImage(), alone.view.grab().toImage()) << label;
        for (std::size_t block = 0; block < 3; ++block) {
          EXPECT_EQ(reused.view.copyButton(block) != nullptr, alone.view.copyButton(block) != nullptr) << label;
        }
      }
    }
  }
  // Forgotten for good, the old drawing goes at once.
  AnswerFixture f;
  f.view.setAnswer("old", false);
  f.view.clearAnswer(true);
  f.view.clearAnswer();
  EXPECT_TRUE(f.view.document()->isEmpty());
}

// Answers given in turn to one view do not pile up the formats of the ones before (each link is a format).
TEST(AnswerView, ManyAnswersGivenInTurnKeepFewFormats) {
  AnswerFixture f;
  const auto linked = [](std::size_t n) {
    return "[link " + std::to_string(n) + "](https://example.com/" + std::to_string(n) + ") **b**";
  };
  f.view.setAnswer(linked(0), false);
  const auto one = f.view.document()->allFormats().size();
  for (std::size_t n = 1; n <= 4 * AnswerView::kReplacedBeforeClear; ++n) {
    f.view.clearAnswer(true);
    f.view.setAnswer(linked(n), false);
  }
  EXPECT_LE(f.view.document()->allFormats().size(), one + AnswerView::kReplacedBeforeClear);
}

TEST(AnswerView, AStreamingAnswerEndsEqualToOneRenderedWhole) {
  const std::string text = "# T\n\nSome **bold** text.\n\n- a\n- b\n\n```py\nprint(1)\n```\n| x |\n|---|\n| 1 |\n";
  AnswerFixture streamed;
  for (std::size_t n = 1; n <= text.size(); ++n) streamed.view.setAnswer(std::string_view(text).substr(0, n), true);
  AnswerFixture whole;
  whole.view.setAnswer(text, false);
  EXPECT_EQ(streamed.view.blocks(), whole.view.blocks());
  EXPECT_EQ(streamed.view.document()->toHtml(), whole.view.document()->toHtml());
}

// Streams `text` at 1 and 3 characters a step; after each step the view is drawn like one given the prefix whole.
void expectEveryPrefixDrawnLikeTheWhole(const std::string& text) {
  for (const std::size_t step : {1u, 3u}) {
    AnswerFixture streamed;
    for (std::size_t n = step; n < text.size() + step; n += step) {
      const std::string_view prefix = std::string_view(text).substr(0, std::min(n, text.size()));
      streamed.view.setAnswer(prefix, true);
      AnswerFixture whole;
      whole.view.setAnswer(prefix, false);
      ASSERT_EQ(streamed.view.document()->toHtml(), whole.view.document()->toHtml()) << "step " << step << ": " << prefix;
    }
  }
}

// Marks that open, close and turn back into text as the answer grows; entities that resolve late.
TEST(AnswerView, EveryStreamedPrefixIsDrawnLikeTheWholePrefix) {
  const std::string text =
      "## A **bold** `head` ~~x~~\n\nSome **bold te**xt &amp; *it* [docs](https://example.com) `co`de & "
      "[bad](file:///x) plain\nnext line **a**b\n\n- one `x`\n  - two **b**\n- 3 &lt;\n\n```cpp\nint a;\n\nb();\n```\n"
      "after *fence*\n\n| k | v |\n|---|--:|\n| `m` | 1 |\n";
  expectEveryPrefixDrawnLikeTheWhole(text);
}

}  // namespace
}  // namespace quv::app

namespace quv::app {
namespace {

using namespace std::chrono_literals;

TEST(AnswerView, CopyPutsExactlyTheCodeOnTheClipboardAndEachClickResetsOnItsOwn) {
  AnswerFixture f;
  f.view.setAnswer("Look:\n\n```\nint x = 1;\n  y();\n```\n", false);
  QToolButton* button = f.view.copyButton(1);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "복사");
  EXPECT_EQ(button->toolTip(), "코드를 클립보드에 복사합니다");
  QGuiApplication::clipboard()->setText("before");
  button->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "int x = 1;\n  y();");
  EXPECT_EQ(button->text(), "복사됨");
  ASSERT_TRUE(f.clock.waitForSleeps(1));
  f.clock.advance(1000ms);
  test::pumpTurns(3);
  button->click();  // a second click at 1.0 s
  EXPECT_EQ(button->text(), "복사됨");
  f.clock.advance(400ms);
  test::pumpTurns(3);
  EXPECT_EQ(button->text(), "복사됨");
  f.clock.advance(100ms);  // 1.5 s after the first click
  ASSERT_TRUE(test::pumpUntil([&] { return button->text() == "복사"; }));
  f.clock.advance(1000ms);  // the second reset changes nothing
  test::pumpTurns(3);
  EXPECT_EQ(button->text(), "복사");
}

TEST(AnswerView, AnEmptyLanguageKeepsTheButtonAtTheEndAndAnOpenFenceDrawsLikeAClosedOne) {
  AnswerFixture open;
  open.view.setAnswer("```\ncode line\n", true);
  AnswerFixture closed;
  closed.view.setAnswer("```\ncode line\n```", false);
  EXPECT_EQ(open.view.document()->toHtml(), closed.view.document()->toHtml());
  QToolButton* button = closed.view.copyButton(0);
  ASSERT_NE(button, nullptr);
  EXPECT_GT(button->geometry().right(), 688 - 2 * AnswerView::kCodePadding - 2);
}

TEST(AnswerView, FontsAndColoursChangeLive) {
  AnswerFixture f;
  f.view.setAnswer("Plain text", false);
  f.view.setFonts({{}, 20, {}, 12});
  EXPECT_NEAR(pixelsOf(f.view.document()->firstBlock().begin().fragment().charFormat().font()), 20, 0.01);
  QPalette palette = f.view.palette();
  palette.setColor(QPalette::Text, QColor(0x123456));
  f.view.setPalette(palette);
  EXPECT_EQ(f.view.document()->firstBlock().begin().fragment().charFormat().foreground().color(), QColor(0x123456));
}

TEST(AnswerView, AGrowingParagraphOrFenceInsertsOnlyItsNewCharacters) {
  AnswerFixture f;
  f.view.setAnswer("# Title\n\nSome **bold** te", true);
  const std::size_t revisions = f.view.blockRevisions();
  f.view.setAnswer("# Title\n\nSome **bold** text an", true);
  EXPECT_EQ(f.view.insertedCharacters(), 5);
  EXPECT_EQ(f.view.blockRevisions(), revisions);

  f.view.setAnswer("# Title\n\nSome **bold** text and\n\n```cpp\nint a;\n", true);
  const std::size_t withFence = f.view.blockRevisions();
  f.view.setAnswer("# Title\n\nSome **bold** text and\n\n```cpp\nint a;\nint b;\n", true);
  EXPECT_EQ(f.view.insertedCharacters(), 7);  // a line break and "int b;"
  EXPECT_EQ(f.view.blockRevisions(), withFence);
  f.view.copyButton(2)->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "int a;\nint b;");

  // A mark that closes restyles only from where it opened.
  f.view.setAnswer("# Title\n\nSome **bold** text and\n\nnow **clo", true);
  const std::size_t marked = f.view.blockRevisions();
  f.view.setAnswer("# Title\n\nSome **bold** text and\n\nnow **closed**", true);
  EXPECT_EQ(f.view.insertedCharacters(), 6);  // "closed", bold
  EXPECT_EQ(f.view.blockRevisions(), marked);

  // A list grows by its last item and by new items.
  f.view.setAnswer("# Title\n\nSome **bold** text and\n\n- one\n- tw", true);
  const std::size_t withList = f.view.blockRevisions();
  f.view.setAnswer("# Title\n\nSome **bold** text and\n\n- one\n- two\n- three", true);
  EXPECT_EQ(f.view.blockRevisions(), withList);
  AnswerFixture listed;
  listed.view.setAnswer("# Title\n\nSome **bold** text and\n\n- one\n- two\n- three", false);
  EXPECT_EQ(f.view.document()->toHtml(), listed.view.document()->toHtml());

  // A last block that changes kind is drawn again from itself; the blocks before it stay.
  f.view.setAnswer("# Title\n\nSome **bold** text and\n\nUnder", true);
  const std::size_t paragraph = f.view.blockRevisions();
  f.view.setAnswer("# Title\n\nSome **bold** text and\n\nUnder\n===", true);
  EXPECT_EQ(f.view.blockRevisions(), paragraph + 1);
  AnswerFixture whole;
  whole.view.setAnswer("# Title\n\nSome **bold** text and\n\nUnder\n===", false);
  EXPECT_EQ(f.view.document()->toHtml(), whole.view.document()->toHtml());
}

// Pieces that finish one block and begin the next: the finished block is patched in place and only the new
// blocks are drawn; every step is drawn like the whole prefix.
TEST(AnswerView, APieceThatEndsABlockAndBeginsTheNextDrawsOnlyTheNewBlocks) {
  const std::vector<std::string> pieces = {
      "Some **bo", "ld** te", "xt.\n\n# Hea", "ding\n\n- o", "ne\n- two `c", "ode`\n\n```py\nx", " = 1\n```\n\nAfter *i",
      "t*.\n\n> quo", "ted\n\n| a |\n|---|\n| 1", " |\n\nend **b", "old**.\n\n---\n\nlast"};
  AnswerFixture f;
  std::string text;
  for (const auto& piece : pieces) {
    const std::size_t blocksBefore = f.view.blocks().size();
    const std::size_t revisionsBefore = f.view.blockRevisions();
    f.view.appendAnswer(piece);
    text += piece;
    EXPECT_EQ(f.view.blockRevisions() - revisionsBefore, f.view.blocks().size() - blocksBefore) << text;
    AnswerFixture whole;
    whole.view.setAnswer(text, false);
    ASSERT_EQ(f.view.document()->toHtml(), whole.view.document()->toHtml()) << text;
  }
}

// A quote grows by its last paragraph or list item, a table by its last row's cells and new rows, in place; every
// step is drawn like the whole prefix.
TEST(AnswerView, AGrowingQuoteOrTableIsPatchedInPlace) {
  const std::string text =
      "Intro\n\n> quoted **te**xt &amp; [a](https://e.com)\n> more *lines*\n> > deeper `c`\n\n"
      "| a | b | c |\n|:-:|--:|---|\n| `x` | 1 |\n| y | **2** | [l](file:///x) |\n| z |\n\nend";
  expectEveryPrefixDrawnLikeTheWhole(text);
  AnswerFixture f;
  f.view.setAnswer("Intro\n\n> quoted **te", true);
  const std::size_t quoted = f.view.blockRevisions();
  f.view.setAnswer("Intro\n\n> quoted **text** and\n> more", true);
  EXPECT_EQ(f.view.blockRevisions(), quoted);
  EXPECT_EQ(f.view.insertedCharacters(), 13);  // "text", " and", a line break, "more"
  f.view.setAnswer("Intro\n\n| a | b |\n|---|---|\n| 1 | 2", true);
  const std::size_t tabled = f.view.blockRevisions();
  f.view.setAnswer("Intro\n\n| a | b |\n|---|---|\n| 1 | 22 |\n| 3 | 4 |\n| 5", true);
  EXPECT_EQ(f.view.blockRevisions(), tabled);
  AnswerFixture whole;
  whole.view.setAnswer("Intro\n\n| a | b |\n|---|---|\n| 1 | 22 |\n| 3 | 4 |\n| 5", false);
  EXPECT_EQ(f.view.document()->toHtml(), whole.view.document()->toHtml());
}

}  // namespace
}  // namespace quv::app
