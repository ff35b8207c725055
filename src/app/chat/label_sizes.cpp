#include "app/chat/label_sizes.h"

#include <QtGui/QFontMetrics>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyle>

namespace quv::app {

QSize OneLineSize::of(const QLabel& label) {
  label.ensurePolished();
  if (known_ && label.text() == text_ && label.font() == font_) return size_;
  Q_ASSERT(!label.wordWrap() && label.textFormat() == Qt::PlainText &&
           !(label.textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)));
  text_ = label.text();
  font_ = label.font();
  known_ = true;
  // A label that never had a text measures as one character; one whose text was emptied, as an empty line.
  if (text_.isEmpty()) {
    size_ = label.sizeHint();
    return size_;
  }
  // As the label measures: left to right unless the text reads right to left, tabs expanded, centring off,
  // within a 2000 px square.
  const Qt::LayoutDirection direction = text_.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
  const int flags = (QStyle::visualAlignment(direction, label.alignment()) | Qt::TextExpandTabs) &
                    ~(Qt::AlignVCenter | Qt::AlignHCenter);
  size_ = label.fontMetrics().boundingRect(0, 0, 2000, 2000, flags, text_).size();
  return size_;
}

int LabelHeight::of(const QLabel& label, int width) {
  const int flags = static_cast<int>(label.alignment()) | (label.wordWrap() ? Qt::TextWordWrap : 0);
  if (width == width_ && flags == flags_ && label.text() == text_ && label.font() == font_) return height_;
  height_ = label.heightForWidth(width);
  text_ = label.text();
  font_ = label.font();
  flags_ = flags;
  width_ = width;
  return height_;
}

}  // namespace quv::app
