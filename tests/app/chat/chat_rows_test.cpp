/*
 * Checks single rows of the transcript, the equality of the values they draw and the cache of
 * decoded pictures. Most tests build one item, turn it into a row value, let the factory choose a
 * widget for it and read back text, colour or geometry. The fixture owns one row at a time,
 * measured for a given width and shown, and it can give that same widget a new value to test
 * updates. The value tests need no widget. The picture tests start by resetting the thumbnail
 * cache, which is shared by the whole process.
 */
#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <cmath>
#include <limits>

#include "app/chat/chat_image_view.h"
#include "app/chat/chat_item_rows.h"
#include "app/chat/doc_text.h"
#include "app/chat/thinking_result_rows.h"
#include "app/chat/thumbnails.h"
#include "app/style/quv_colors.h"
#include "chat_rows_fixture.h"

namespace quv::app {
namespace {

using namespace test_rows;

// Holds one row instead of a transcript. Its row and make hide the base members of the same names,
// so the row context has to be written as RowsFixture::row.
struct RowFixture : RowsFixture {
  // Shared by the rows one fixture makes, and therefore outlives any single row widget.
  RowFlags flags;
  std::unique_ptr<ChatRow> row;

  template <class Row = ChatRow>
  Row& make(const ChatItem& item, int width = 600, std::optional<double> seconds = std::nullopt) {
    // The value is built from the context as it stands now, so changes to RowsFixture::row reach a
    // row only through another make or update.
    ChatRowValue value = ChatRowValue::make(ChatSegment{item}, {}, RowsFixture::row);
    value.thinkingSeconds = seconds;
    // The row has no parent widget, so the pointer is its only owner. The previous row is
    // destroyed here, and a reference returned by an earlier make must not be used afterwards.
    row.reset(makeChatRow(value, services, flags, nullptr));
    // The height follows from the width, so it is asked for at the very width the row is given.
    row->resize(width, row->rowHeight(width));
    row->show();
    settle();
    auto* typed = dynamic_cast<Row*>(row.get());
    EXPECT_NE(typed, nullptr);
    return *typed;
  }
  void update(const ChatItem& item) {
    // The widget stays and gets a new value, so references to it remain valid. This value carries
    // no thinking seconds, so a title that shows them has to be checked before an update.
    row->setValue(ChatRowValue::make(ChatSegment{item}, {}, RowsFixture::row));
    // A new value can change the height, for example when a block unfolds, so the row is measured
    // again at its present width.
    row->resize(row->width(), row->rowHeight(row->width()));
    settle();
  }
};

QColor textColour(const QWidget* widget) { return widget->palette().color(QPalette::WindowText); }

// A PNG as base64, with `trailer` after its end (readers stop at the end chunk).
std::string pngBase64(QSize size, QColor colour, const QByteArray& trailer = {}) {
  // With a fixed format and a single fill colour, two pictures of one size differ only in their
  // colour.
  QImage image(size, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return (bytes + trailer).toBase64().toStdString();
}

// A difference in value and a difference in drawing are separate questions: two values may be
// unequal and still draw the same, which lets a row skip work. The thinking times are optional, so
// a missing time is also told apart from 2.5.
TEST(ChatRowValue, EqualityFollowsIdKindTimesAndContext) {
  const ChatRowContext base{.detailsExpanded = false, .cwd = std::nullopt, .sessionID = "s"};
  ChatRowContext emptyCwd = base;
  emptyCwd.cwd = "";
  EXPECT_NE(base, emptyCwd);  // an empty folder is not an absent one

  const ChatItem item = thinking(7, "음");
  const auto value = [&](std::optional<double> seconds, const ChatRowContext& row) {
    ChatRowValue v = ChatRowValue::make(ChatSegment{item}, {}, row);
    v.thinkingSeconds = seconds;
    return v;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(value(std::nullopt, base), value(std::nullopt, base));
  EXPECT_EQ(value(2.5, base), value(2.5, base));
  EXPECT_NE(value(2.5, base), value(std::nullopt, base));
  // NaN is unequal to itself, so a value with such a time differs even from its own copy.
  EXPECT_NE(value(nan, base), value(nan, base));
  EXPECT_NE(value(std::nullopt, base), value(std::nullopt, emptyCwd));
  ChatRowContext expanded = base;
  expanded.detailsExpanded = true;
  // A thinking row does read the context, so expanding the details changes its drawing.
  EXPECT_FALSE(sameDrawing(value(std::nullopt, base), value(std::nullopt, expanded)));

  // A user row reads no context: a different one draws the same, though the values differ.
  const auto userValue = [&](const ChatRowContext& row) { return ChatRowValue::make(ChatSegment{user(1, "a")}, {}, row); };
  EXPECT_NE(userValue(base), userValue(expanded));
  EXPECT_TRUE(sameDrawing(userValue(base), userValue(expanded)));
  EXPECT_NE(ChatRowValue::make(ChatSegment{user(1, "a")}, {}, base), ChatRowValue::make(ChatSegment{user(1, "b")}, {}, base));
}

TEST(ChatRows, UserTextIsVerbatimOnABubbleAsWideAsTheRow) {
  RowFixture f;
  auto& bubble = f.make<UserRow>(user(1, "**x**"));
  EXPECT_EQ(bubble.text()->toPlainText().toStdString(), "**x**");

  // A one-word message: the bubble's fill reaches near the row's right edge.
  auto& one = f.make<UserRow>(user(2, "네"), 600);
  const QImage shot = one.grab().toImage();
  const QColor fill = QuvColors::userBubble.light;
  // Three pixels in from the right edge at half height, away from the rounded corners and from a
  // short word at the left.
  const QColor probe = shot.pixelColor(shot.width() - 3, shot.height() / 2);
  EXPECT_EQ(probe.rgb(), fill.rgb());
  // QRect::right() is the last column inside the rectangle, so a bubble filling a 600 pixel row
  // ends at 599.
  EXPECT_EQ(one.bubble()->geometry().right(), one.width() - 1);
}

TEST(ChatRows, LabelsByKind) {
  RowFixture f;
  struct Case {
    ChatItem item;
    const char* text;
    const char* symbol;
    ColorPair colour;
    bool selectable;
  };
  // Only the reason "overflow" has its own sentence and symbol; "saved" and an empty reason share
  // the plain one. For a task the flag alone picks the warning colour over the secondary one. The
  // notice keeps its asterisks, so labels do not read Markdown.
  const Case cases[] = {
      {ChatItem{1, ChatItem::Compacted{"overflow"}}, "모델이 대화가 너무 길다고 해서 압축하고 다시 보냈습니다",
       "rectangle.compress.vertical", QuvColors::secondary, false},
      {ChatItem{2, ChatItem::Compacted{"saved"}}, "이전 대화를 압축했습니다", "", QuvColors::secondary, false},
      {ChatItem{3, ChatItem::Compacted{""}}, "이전 대화를 압축했습니다", "", QuvColors::secondary, false},
      {ChatItem{4, ChatItem::Notice{"**알림**"}}, "**알림**", "exclamationmark.triangle", QuvColors::warning, false},
      {ChatItem{5, ChatItem::Task{"작업", true}}, "작업", "person.2", QuvColors::warning, true},
      {ChatItem{6, ChatItem::Task{"작업", false}}, "작업", "person.2", QuvColors::secondary, true},
      {ChatItem{7, ChatItem::Goal{"목표", true}}, "목표", "target", QuvColors::warning, true},
      {ChatItem{8, ChatItem::Attached{"@a.txt"}}, "@a.txt", "", QuvColors::secondary, true},
  };
  for (const Case& c : cases) {
    auto& label = f.make<LabelRow>(c.item);
    EXPECT_EQ(label.label()->text().toStdString(), c.text) << c.item.id;
    EXPECT_EQ(label.symbol().toStdString(), c.symbol) << c.item.id;
    // The comparison includes alpha, so a colour with the right hue but another opacity fails.
    EXPECT_EQ(textColour(label.label()).rgba(), c.colour.light.rgba()) << c.item.id;
    EXPECT_EQ(label.label()->textInteractionFlags() != Qt::NoTextInteraction, c.selectable) << c.item.id;
  }
}

TEST(ChatRows, ResultLineCountsTokensAndOnlyAnErrorIsInTheDangerColour) {
  EXPECT_EQ(ResultLine::tokens(999), "999");
  EXPECT_EQ(ResultLine::tokens(1000), "1.0k");
  EXPECT_EQ(ResultLine::tokens(1234), "1.2k");
  // Thousands are counted in 1000s and rounded to one decimal: 15360 / 1000 is 15.36, shown as
  // 15.4k. Dividing by 1024 would give 15.0k. Below 1000 the number stands as it is, and zero is a
  // dash.
  EXPECT_EQ(ResultLine::tokens(15360), "15.4k");
  EXPECT_EQ(ResultLine::tokens(0), "—");

  RowFixture f;
  RunSummary summary{.subtype = RunResult::Subtype::error, .turns = 3, .usage = {}, .message = std::nullopt};
  summary.usage.inputTokens = 15360;
  summary.usage.outputTokens = 999;
  auto& error = f.make<ResultLine>(ChatItem{1, ChatItem::Result{summary}});
  EXPECT_EQ(error.outcome()->text().toStdString(), "오류");
  EXPECT_EQ(error.figuresLabel()->text().toStdString(), "· 3턴 · 입력 15.4k / 출력 999 토큰");
  // The summary has no message, and the label is hidden rather than left as an empty line.
  EXPECT_TRUE(error.message()->isHidden());
  EXPECT_EQ(textColour(error.outcome()).rgb(), QuvColors::danger.light.rgb());

  summary.subtype = RunResult::Subtype::cancelled;
  // 400 letters in a 500 pixel row need more than two lines, so the height limit below is really
  // put to use.
  summary.message = std::string(400, 'm');
  auto& cancelled = f.make<ResultLine>(ChatItem{2, ChatItem::Result{summary}}, 500);
  EXPECT_EQ(cancelled.outcome()->text().toStdString(), "중지됨");
  EXPECT_EQ(textColour(cancelled.outcome()).rgba(), QuvColors::secondary.light.rgba());
  EXPECT_FALSE(cancelled.message()->isHidden());
  // At most two lines of the message.
  EXPECT_LE(cancelled.message()->height(), 2 * cancelled.message()->fontMetrics().lineSpacing());
}

TEST(ChatRows, ThinkingFollowsItsOwnFlagAndExpandAll) {
  RowFixture f;
  // The time of 4.0 seconds appears in the title as a whole number.
  auto& block = f.make<ThinkingView>(thinking(1, "속으로"), 600, 4.0);
  EXPECT_EQ(block.title()->text().toStdString(), "생각 과정 · 4초");
  EXPECT_FALSE(block.unfolded());
  EXPECT_TRUE(block.content()->isHidden());

  // Expanding all details opens the block without touching its own flag, which is why the block
  // folds again once this is switched off.
  f.RowsFixture::row.detailsExpanded = true;
  f.update(thinking(1, "속으로"));
  EXPECT_TRUE(block.unfolded());
  QTest::mouseClick(block.title(), Qt::LeftButton);  // folding is not possible while all are expanded
  EXPECT_TRUE(block.unfolded());
  f.RowsFixture::row.detailsExpanded = false;
  f.update(thinking(1, "속으로"));
  EXPECT_FALSE(block.unfolded());  // the user's own state: folded

  // With the expansion off, the click changes the block's own state, which is kept in the shared
  // flags and not just in the widget.
  QTest::mouseClick(block.title(), Qt::LeftButton);
  EXPECT_TRUE(block.unfolded());
  EXPECT_TRUE(f.flags.open);
  EXPECT_FALSE(block.content()->isHidden());
}

TEST(ChatRows, ImagesFitTheBoxAndAnUndecodableOneShowsItsCaption) {
  // The cache belongs to the process, so pictures from an earlier test could otherwise answer for
  // this one.
  thumbnails::resetForTesting();
  RowFixture f;
  auto& wide = f.make<ChatImageView>(ChatItem{1, ChatItem::Image{ChatImage{"image/png", pngBase64({960, 320}, Qt::red), true}}});
  // 960 by 320 is scaled by a quarter to 240 by 80, which keeps the ratio of 3 to 1.
  EXPECT_EQ(wide.pictureRect().size(), QSize(240, 80));
  EXPECT_EQ(wide.caption()->text().toStdString(), "↳ 모델에 이미지를 보여 줌 (png)");

  auto& broken = f.make<ChatImageView>(ChatItem{2, ChatItem::Image{ChatImage{"image/jpeg", "not an image", false}}});
  // Without a picture the rectangle is empty and the row is exactly as tall as its caption, with
  // no gap left. The caption takes its format from the media type, so "image/jpeg" still reads
  // jpeg although the data is no image.
  EXPECT_TRUE(broken.pictureRect().isEmpty());
  EXPECT_EQ(broken.caption()->text().toStdString(), "↳ 이미지 첨부 (jpeg)");
  EXPECT_EQ(broken.rowHeight(600), broken.caption()->sizeHint().height());
}

TEST(Thumbnails, ImagesThatShareTheirLengthAndEndsKeepTheirOwnPictures) {
  thumbnails::resetForTesting();
  // Two PNGs of one size and one format with the same bytes after their end differ only in the middle.
  const QByteArray trailer(60, 'T');
  std::string red = pngBase64({64, 64}, Qt::red, trailer);
  std::string blue = pngBase64({64, 64}, Qt::blue, trailer);
  ASSERT_EQ(red.size(), blue.size());
  // The first 36 bytes hold the PNG signature and header chunk, 33 bytes together, which are equal
  // for one size and format. These checks make sure that a key made from the length and both ends
  // would confuse the two pictures.
  ASSERT_EQ(red.substr(0, 48), blue.substr(0, 48));
  ASSERT_EQ(red.substr(red.size() - 48), blue.substr(blue.size() - 48));
  const auto redImage = thumbnails::image(imageKey(red), red);
  const auto blueImage = thumbnails::image(imageKey(blue), blue);
  ASSERT_TRUE(redImage && blueImage);
  EXPECT_EQ(redImage->pixelColor(5, 5).rgb(), QColor(Qt::red).rgb());
  EXPECT_EQ(blueImage->pixelColor(5, 5).rgb(), QColor(Qt::blue).rgb());
  EXPECT_EQ(thumbnails::decodes(), 2u);
  thumbnails::image(imageKey(red), red);
  EXPECT_EQ(thumbnails::decodes(), 2u);  // cached
  // A text that does not decode is not cached: it is tried again.
  EXPECT_FALSE(thumbnails::image(imageKey("@@"), "@@"));
  EXPECT_FALSE(thumbnails::image(imageKey("@@"), "@@"));
  // Failed attempts count as decodes too: two good pictures plus two tries of the bad text make
  // four.
  EXPECT_EQ(thumbnails::decodes(), 4u);
}

}  // namespace
}  // namespace quv::app
