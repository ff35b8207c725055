/*
 * Holds the label size helpers and the selectable label against a plain QLabel as the reference:
 * both get the same text, font, alignment and width, and their sizes, heights or grabbed pixels
 * must agree. Helpers and labels are reused while their inputs change, so a result wrongly kept
 * from an earlier question shows up as a mismatch. A further test compares a result row that was
 * parked and shown again with a row built fresh for the same value and place.
 */
#include "app/chat/label_sizes.h"
#include "app/chat/selectable_label.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>

#include <memory>

#include "app/chat/thinking_result_rows.h"
#include "chat_rows_fixture.h"

namespace quv::app {
namespace {

using namespace test_rows;

// Entry 1 is used again by index in the height checks, so the order matters.
const QString kTexts[] = {
    QStringLiteral("완료"),
    QStringLiteral("· 3턴 · 입력 15.4k / 출력 999 토큰"),
    QStringLiteral("이미지 · image/png · 48×32"),
    QStringLiteral(""),
    QStringLiteral(" spaces around "),
    QStringLiteral("tab\tstop\tand & ampersand"),
    QStringLiteral("two\nlines"),
    QStringLiteral("مرحبا بالعالم"),
    QStringLiteral("a"),
};

// The size is in pixels, not points, so the metrics do not depend on the screen's DPI.
QFont sized(int pixels, bool bold) {
  QFont font;
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

TEST(LabelSizes, AOneLineLabelsSizeIsTheOneQLabelAsksFor) {
  for (const QFont& font : {sized(11, false), sized(15, true)}) {
    for (Qt::Alignment align : {Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter), Qt::Alignment(Qt::AlignCenter)}) {
      for (const QString& text : kTexts) {
        QLabel label;
        label.setTextFormat(Qt::PlainText);
        label.setFont(font);
        label.setAlignment(align);
        label.setText(text);
        // A new object for each label tests the first computation; the next test reuses one
        // object.
        OneLineSize size;
        EXPECT_EQ(size.of(label), label.sizeHint()) << text.toStdString() << " at " << font.pixelSize();
      }
    }
  }
}

TEST(LabelSizes, AKeptSizeFollowsTheLabelsTextAndFont) {
  QLabel label;
  label.setTextFormat(Qt::PlainText);
  label.setFont(sized(11, false));
  OneLineSize size;
  LabelHeight height;
  label.setWordWrap(false);
  for (const QString& text : kTexts) {
    label.setText(text);
    EXPECT_EQ(size.of(label), label.sizeHint()) << text.toStdString();
  }
  // The text is still the last entry, "a", so a size kept by text alone would be the one for 11 px
  // and fail here.
  label.setFont(sized(18, true));
  EXPECT_EQ(size.of(label), label.sizeHint());

  // Heights at widths, as the label gives them, whatever changed since the last question.
  label.setWordWrap(true);
  const QString longer = QStringLiteral("도구 세 개: 파일 두 개를 읽고 하나를 고쳤습니다 그리고 또 다른 줄이 이어집니다");
  // 120 comes twice and 400 returns at the end, with two texts alternating at each width. A height
  // kept by width alone or by text alone would come back for the wrong question.
  for (int width : {400, 120, 120, 60, 400}) {
    label.setText(longer);
    EXPECT_EQ(height.of(label, width), label.heightForWidth(width)) << width;
    label.setText(kTexts[1]);
    EXPECT_EQ(height.of(label, width), label.heightForWidth(width)) << width;
  }
  label.setFont(sized(11, false));
  EXPECT_EQ(height.of(label, 120), label.heightForWidth(120));
  // Text, font and width stay as they were one line earlier; just the wrapping differs, so it has
  // to count as a change too.
  label.setWordWrap(false);
  EXPECT_EQ(height.of(label, 120), label.heightForWidth(120));
}

// A result row shown again for another run is laid out and coloured as a new row for that run.
TEST(LabelSizes, AResultRowShownAgainIsPlacedAsANewOne) {
  RowsFixture f;
  const auto result = [&f](std::int64_t id, RunResult::Subtype subtype, std::int64_t tokens) {
    RunSummary summary{.subtype = subtype, .turns = 3, .usage = {}, .message = std::nullopt};
    // Output tokens are a third of the input by integer division: 15360 gives 5120 and 12 gives 4,
    // so the runs carry figures of different lengths.
    summary.usage.inputTokens = tokens;
    summary.usage.outputTokens = tokens / 3;
    return ChatRowValue::make(ChatSegment{ChatItem{id, ChatItem::Result{summary}}}, {}, f.row);
  };
  const ChatRowValue values[] = {result(1, RunResult::Subtype::error, 15360),
                                 result(2, RunResult::Subtype::success, 12),
                                 result(3, RunResult::Subtype::success, 1234567),
                                 result(4, RunResult::Subtype::cancelled, 999)};
  RowFlags flags;
  std::unique_ptr<ChatRow> shown(makeChatRow(values[0], f.services, flags, nullptr));
  shown->show();
  for (const ChatRowValue& value : values) {
    shown->park();
    // The height still belongs to the value the row held before. Both rows get this same
    // rectangle, which makes their label geometry comparable.
    const QRect place(0, 0, 600, shown->rowHeight(600));
    showParkedChatRow(shown.get(), value, flags, place);
    // Separate flags keep the state of the reused row out of the fresh one; declared first, they
    // outlive the row that was given them.
    RowFlags own;
    std::unique_ptr<ChatRow> fresh(makeShownChatRow(value, f.services, own, nullptr, place));
    f.settle();
    // A cast to a reference throws when the row is of another type, so a wrong row fails the test
    // instead of being compared.
    auto& again = dynamic_cast<ResultLine&>(*shown);
    auto& made = dynamic_cast<ResultLine&>(*fresh);
    EXPECT_EQ(again.rowHeight(600), made.rowHeight(600)) << value.id();
    for (auto label : {&ResultLine::outcome, &ResultLine::figuresLabel}) {
      EXPECT_EQ((again.*label)()->text(), (made.*label)()->text()) << value.id();
      EXPECT_EQ((again.*label)()->geometry(), (made.*label)()->geometry()) << value.id();
      EXPECT_EQ((again.*label)()->palette().color(QPalette::WindowText),
                (made.*label)()->palette().color(QPalette::WindowText))
          << value.id();
    }
  }
}

// Mixes wrapping, a token without break points, empty lines, tabs and right-to-left text. Entry 2
// is picked by index in the drawing test.
const QString kSelectableTexts[] = {
    QStringLiteral("작업 123"),
    QStringLiteral("@src/app/chat/transcript_view.cpp (12줄)"),
    QStringLiteral("목표: 설정 파일을 읽고 빠진 항목을 채운 뒤 테스트를 돌려 모두 통과하는지 확인하기, 그리고 결과를 정리하기"),
    QStringLiteral("averyveryveryverylongtokenwithoutanyspacesthatcannotbreakatawordboundaryatall and more"),
    QStringLiteral("first line\nsecond line\n\nfourth"),
    QStringLiteral("tab\tstop & ampersand"),
    QStringLiteral("مرحبا بالعالم، هذا نص طويل يلتف على عدة أسطر"),
};


// The label as the rows set one up: plain text, word-wrapped, selectable, in a colour of its own.
template <class Label>
std::unique_ptr<Label> made(const QFont& font, Qt::Alignment align) {
  auto label = std::make_unique<Label>();
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  label->setFont(font);
  label->setAlignment(align);
  QPalette palette = label->palette();
  // A colour unlike the default one exposes a drawing path that ignores the label's own palette.
  palette.setColor(QPalette::WindowText, QColor(0x5A, 0x2F, 0x6B));
  label->setPalette(palette);
  return label;
}

QImage drawn(QLabel& label) {
  QCoreApplication::processEvents();
  return label.grab().toImage();
}

const Qt::Alignment kAligns[] = {Qt::AlignLeft | Qt::AlignTop, Qt::AlignHCenter | Qt::AlignTop,
                                 Qt::AlignRight | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignBottom};

// Asked again and again, whatever changed since the last question, the label gives QLabel's heights.
TEST(SelectableLabel, MeasuresAsAQLabel) {
  for (const QFont& font : {sized(11, false), sized(14, true)}) {
    for (Qt::Alignment align : kAligns) {
      auto ours = made<SelectableLabel>(font, align);
      auto theirs = made<QLabel>(font, align);
      for (const QString& text : kSelectableTexts) {
        ours->setText(text);
        theirs->setText(text);
        // Width 1 is the extreme case, and 240 returns after other widths to ask for a height that
        // may have been kept.
        for (int width : {600, 240, 90, 1, 240}) {
          EXPECT_EQ(ours->heightForWidth(width), theirs->heightForWidth(width))
              << text.toStdString() << " at " << width << " in " << font.pixelSize();
        }
      }
    }
  }
}

// It draws what a QLabel draws, pixel for pixel, for each text, width, height and alignment, and after its text,
// font or alignment change; with a selection it is drawn as a QLabel.
TEST(SelectableLabel, DrawsAsAQLabel) {
  for (const QFont& font : {sized(11, false), sized(14, true)}) {
    for (Qt::Alignment align : kAligns) {
      auto ours = made<SelectableLabel>(font, align);
      auto theirs = made<QLabel>(font, align);
      ours->show();
      theirs->show();
      for (const QString& text : kSelectableTexts) {
        ours->setText(text);
        theirs->setText(text);
        for (int width : {420, 150}) {
          const int height = theirs->heightForWidth(width);
          // The 9 spare pixels make the vertical alignment visible; at the exact height, top and
          // bottom would look alike.
          for (int tall : {height, height + 9}) {
            ours->resize(width, tall);
            theirs->resize(width, tall);
            EXPECT_EQ(drawn(*ours), drawn(*theirs)) << text.toStdString() << " at " << width << "x" << tall;
          }
        }
      }
      // Selects five characters from index 2 of the last text set in the loop.
      ours->setSelection(2, 5);
      theirs->setSelection(2, 5);
      EXPECT_EQ(drawn(*ours), drawn(*theirs)) << "with a selection";
    }
  }
  auto ours = made<SelectableLabel>(sized(11, false), Qt::AlignLeft | Qt::AlignTop);
  auto theirs = made<QLabel>(sized(11, false), Qt::AlignLeft | Qt::AlignTop);
  ours->show();
  theirs->show();
  // The changes go through QLabel pointers to non-virtual setters, so SelectableLabel has to
  // notice them without setters of its own being called.
  for (QLabel* label : {static_cast<QLabel*>(ours.get()), theirs.get()}) {
    label->setText(kSelectableTexts[2]);
    label->resize(300, 60);
  }
  // Asserted, because the later comparison means little unless both start equal. It also makes the
  // label draw once, so the font change has an earlier drawing to replace.
  ASSERT_EQ(drawn(*ours), drawn(*theirs));
  for (QLabel* label : {static_cast<QLabel*>(ours.get()), theirs.get()}) {
    label->setFont(sized(15, false));
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
  }
  EXPECT_EQ(drawn(*ours), drawn(*theirs)) << "in another font and alignment";
}

}  // namespace
}  // namespace quv::app
