/*
 * Checks a shown text widget by its sizes, its character formats and its pixels. Text goes in
 * through setStyled with a result of MarkdownCache::inlineText, through setPlainText, or through a
 * cursor on the document itself. The size checks ask heightForWidth first and resize to the
 * answer, then compare the widget with the laid-out document. The drawing test grabs a picture
 * with cached layouts, turns caching off and grabs a second one to compare.
 */
#include "app/chat/doc_text.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextLayout>
#include <QtWidgets/QScrollBar>

#include "app/chat/markdown_cache.h"

namespace quv::app {
namespace {

TEST(DocText, ALongTokenWrapsInsideTheWidth) {
  DocText text;
  // The 300 letters offer no space to break at, so staying inside 720 pixels takes a break within
  // the token.
  text.setStyled(*MarkdownCache::inlineText("start " + std::string(300, 'x') + " end"));
  text.resize(720, text.heightForWidth(720));
  text.show();
  const QTextDocument* doc = text.document();
  EXPECT_LE(doc->idealWidth(), 720);
  const QTextLayout* layout = doc->firstBlock().layout();
  ASSERT_NE(layout, nullptr);
  EXPECT_GE(layout->lineCount(), 2);
  EXPECT_EQ(text.height(), static_cast<int>(std::ceil(doc->size().height())));
  EXPECT_FALSE(text.horizontalScrollBar()->isVisible());
  // A narrower width takes more height; each width's answer is kept until the text changes.
  EXPECT_GT(text.heightForWidth(300), text.heightForWidth(720));
}

TEST(DocText, IsReadOnlySelectableAndOpensNoLinks) {
  DocText text;
  EXPECT_TRUE(text.isReadOnly());
  EXPECT_FALSE(text.openLinks());
  EXPECT_FALSE(text.isUndoRedoEnabled());
  EXPECT_EQ(text.frameShape(), QFrame::NoFrame);
  EXPECT_TRUE(text.textInteractionFlags() & Qt::TextSelectableByMouse);
  text.setStyled(*MarkdownCache::inlineText("[site](https://example.com)"));
  const QTextCharFormat format = text.document()->firstBlock().begin().fragment().charFormat();
  EXPECT_TRUE(format.isAnchor());
  EXPECT_EQ(format.anchorHref(), "https://example.com");
  EXPECT_EQ(format.toolTip(), "https://example.com");
  EXPECT_EQ(format.foreground().color(), text.palette().link().color());
}

// Every block a change touched keeps its shaped text for drawing, whichever way the text came in, and draws just
// as a block that shapes its text again for every paint.
TEST(DocText, BlocksKeepTheirShapedTextAndDrawAsTheyWouldWithout) {
  DocText text;
  text.resize(260, 240);
  text.show();
  QTextDocument* doc = text.document();
  // A block with the wrong setting gives -1, which equals no expected count, so one comparison
  // checks both the number of blocks and the setting of each.
  const auto everyBlock = [&](bool cached) {
    int blocks = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next(), ++blocks) {
      if (block.layout()->cacheEnabled() != cached) return -1;
    }
    return blocks;
  };
  const auto drawn = [&] {
    QCoreApplication::processEvents();
    return text.grab().toImage();
  };
  // Leaves the blocks uncached, so the cached picture has to be grabbed before this runs. Marking
  // the contents dirty has the document laid out and painted again with the setting off.
  const auto uncached = [&] {
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) block.layout()->setCacheEnabled(false);
    doc->markContentsDirty(0, doc->characterCount());
    return drawn();
  };

  text.setPlainText(QStringLiteral("첫 줄입니다\n둘째 줄은 조금 더 길어서 이 폭에서는 두 줄로 나뉩니다\n\nلسطر الرابع\n끝"));
  // Four line feeds make five blocks, the empty third one included.
  EXPECT_EQ(everyBlock(true), 5);
  QImage cached = drawn();
  EXPECT_EQ(cached, uncached());

  text.setStyled(*MarkdownCache::inlineText("**굵게** 그리고 `코드` 와 [링크](https://example.com) " + std::string(60, 'w')));
  QTextCursor end(doc);
  end.movePosition(QTextCursor::End);
  end.insertBlock();
  end.insertText(QStringLiteral("덧붙인 문단"));
  end.insertBlock();
  end.insertText(QStringLiteral("또 하나"));
  // One paragraph from setStyled and two from insertBlock. The blocks must be cached again
  // although uncached() switched caching off just before.
  EXPECT_EQ(everyBlock(true), 3);
  cached = drawn();
  EXPECT_EQ(cached, uncached());
}

}  // namespace
}  // namespace quv::app
