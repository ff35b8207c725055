#include "app/chat/label_sizes.h"

#include <gtest/gtest.h>

#include <QtWidgets/QLabel>

#include <memory>

#include "app/chat/thinking_result_rows.h"
#include "chat_rows_fixture.h"

namespace quv::app {
namespace {

using namespace test_rows;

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
  label.setFont(sized(18, true));
  EXPECT_EQ(size.of(label), label.sizeHint());

  // Heights at widths, as the label gives them, whatever changed since the last question.
  label.setWordWrap(true);
  const QString longer = QStringLiteral("도구 세 개: 파일 두 개를 읽고 하나를 고쳤습니다 그리고 또 다른 줄이 이어집니다");
  for (int width : {400, 120, 120, 60, 400}) {
    label.setText(longer);
    EXPECT_EQ(height.of(label, width), label.heightForWidth(width)) << width;
    label.setText(kTexts[1]);
    EXPECT_EQ(height.of(label, width), label.heightForWidth(width)) << width;
  }
  label.setFont(sized(11, false));
  EXPECT_EQ(height.of(label, 120), label.heightForWidth(120));
  label.setWordWrap(false);
  EXPECT_EQ(height.of(label, 120), label.heightForWidth(120));
}

// A result row shown again for another run is laid out and coloured as a new row for that run.
TEST(LabelSizes, AResultRowShownAgainIsPlacedAsANewOne) {
  RowsFixture f;
  const auto result = [&f](std::int64_t id, RunResult::Subtype subtype, std::int64_t tokens) {
    RunSummary summary{.subtype = subtype, .turns = 3, .usage = {}, .message = std::nullopt};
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
    const QRect place(0, 0, 600, shown->rowHeight(600));
    showParkedChatRow(shown.get(), value, flags, place);
    RowFlags own;
    std::unique_ptr<ChatRow> fresh(makeShownChatRow(value, f.services, own, nullptr, place));
    f.settle();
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

}  // namespace
}  // namespace quv::app
