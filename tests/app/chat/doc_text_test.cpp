#include "app/chat/doc_text.h"

#include <gtest/gtest.h>

#include <QtGui/QTextBlock>
#include <QtGui/QTextLayout>
#include <QtWidgets/QScrollBar>

#include "app/chat/markdown_cache.h"

namespace quv::app {
namespace {

TEST(DocText, ALongTokenWrapsInsideTheWidth) {
  DocText text;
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

}  // namespace
}  // namespace quv::app
