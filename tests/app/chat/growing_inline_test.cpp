#include "app/chat/growing_inline.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace quv::app {
namespace {

void expectSame(const StyledText& grown, const StyledText& whole, const QString& text) {
  ASSERT_EQ(grown.text, whole.text) << text.toStdString();
  ASSERT_EQ(grown.formats, whole.formats) << text.toStdString();
}

// Texts of marks that open and close late, links and code spans cut off anywhere, references, escapes and
// white space, grown a few characters at a time: every step equals a parse of the whole.
TEST(GrowingInline, EveryGrownTextEqualsAParseOfTheWhole) {
  static const char* const pieces[] = {
      " ",  " ",   " ",  "\n", "word", "한글", "*",  "**", "***", "_",    "__", "~~", "~",  "`",   "``",
      "[",  "]",   "(",  ")",  "](",   "<",    ">",  "&",  "amp;", "&#3", "\\", "!",  "\"", "'",   "https://x.y",
      "a@b.c", "x", "**b**", "*i*", "`c`", "[l](https://e.com)", "[t](u \"ti", "<https://a", "\t", "é", "😀", ".", "-"};
  std::mt19937 rng(11);
  for (int doc = 0; doc < 3000; ++doc) {
    QString text;
    const int count = 1 + static_cast<int>(rng() % 40);
    for (int i = 0; i < count; ++i) text += QString::fromUtf8(pieces[rng() % std::size(pieces)]);
    GrowingInline growing;
    for (qsizetype at = 0; at < text.size();) {
      at = std::min(text.size(), at + 1 + static_cast<qsizetype>(rng() % 6));
      if (at < text.size() && text[at].isLowSurrogate()) ++at;
      const QStringView prefix = QStringView(text).first(at);
      expectSame(growing.update(prefix), styledInline(prefix), prefix.toString());
      if (HasFatalFailure()) return;
    }
  }
}

TEST(GrowingInline, AParagraphOfClosedWordsIsParsedFromItsLastWords) {
  QString text;
  GrowingInline growing;
  for (int i = 0; i < 200; ++i) {
    text += QStringLiteral("some **bold** and `code` with [a link](https://example.com) ");
    growing.update(text);
  }
  text += QStringLiteral("end *op");
  const StyledText grown = growing.update(text);
  EXPECT_EQ(growing.parsedFrom(), text.size() - 7);
  expectSame(grown, styledInline(text), text);
  // A mark left open holds the settled point back until it closes and a space follows.
  text += QStringLiteral("en* more ");
  growing.update(text);
  text += QStringLiteral("x");
  growing.update(text);
  EXPECT_EQ(growing.parsedFrom(), text.size() - 1);
  // Text that does not go on from the settled part is parsed whole.
  expectSame(growing.update(u"other *text* "), styledInline(u"other *text* "), QStringLiteral("other"));
  EXPECT_EQ(growing.parsedFrom(), 0);
}

// Updates that end inside words (a stream's pieces seldom end at a space) still settle at their last white
// space, so the next update parses only the word it ends in and what follows.
TEST(GrowingInline, UpdatesEndingInsideWordsSettleAtTheirLastSpace) {
  const QString sentence = QStringLiteral("some **bold** and `code` 한글 words, ~~struck~~ &amp; *slanted* ");
  QString text;
  GrowingInline growing;
  for (int i = 0; i < 40; ++i) {
    for (qsizetype at = 0; at < sentence.size(); at += 7) {
      text += sentence.sliced(at, std::min<qsizetype>(7, sentence.size() - at));
      if (!text.endsWith(u' ')) growing.update(text);
    }
  }
  text += QStringLiteral("tail");
  expectSame(growing.update(text), styledInline(text), text);
  text += QStringLiteral("s");
  expectSame(growing.update(text), styledInline(text), text);
  EXPECT_EQ(growing.parsedFrom(), text.size() - 5);
}

}  // namespace
}  // namespace quv::app
