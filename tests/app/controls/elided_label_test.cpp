#include "app/controls/elided_label.h"

#include <gtest/gtest.h>

#include <QtGui/QFontMetrics>

namespace quv::app {
namespace {

// The hint is the whole text's width (and a pixel) by a line's height, for the text and font the label has now.
TEST(ElidedLabel, ItsSizeHintFollowsTheFullTextAndTheFont) {
  ElidedLabel label(QStringLiteral("src/app/chat/transcript_view.cpp"), Qt::ElideMiddle);
  const auto wanted = [&] {
    const QFontMetrics metrics(label.font());
    return QSize(metrics.horizontalAdvance(label.fullText()) + 1, metrics.height());
  };
  EXPECT_EQ(label.sizeHint(), wanted());
  label.setFullText(QStringLiteral("짧은 이름"));
  EXPECT_EQ(label.sizeHint(), wanted());
  label.setFullText(QStringLiteral("a much longer name than the one before it, by far"));
  EXPECT_EQ(label.sizeHint(), wanted());
  QFont bigger = label.font();
  bigger.setPixelSize(24);
  label.setFont(bigger);
  EXPECT_EQ(label.sizeHint(), wanted());
  label.show();
  label.resize(60, label.sizeHint().height());
  EXPECT_EQ(label.sizeHint(), wanted());  // eliding to the width leaves the hint as it is
  EXPECT_NE(label.text(), label.fullText());
}

}  // namespace
}  // namespace quv::app
