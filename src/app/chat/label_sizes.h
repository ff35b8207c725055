// The sizes of plain-text labels that rows ask for again and again while they place them, kept until what they
// depend on changes, where QLabel works each out anew from a layout of its text every time it is asked.
#pragma once

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QFont>

class QLabel;

namespace quv::app {

// The size a one-line plain-text label that draws its text itself (not selectable) asks for (QLabel::sizeHint of
// a label without word wrap, frame, margin, indent or minimum size), from one layout of its text where QLabel lays it out three times; kept
// until the label's text or font changes.
class OneLineSize {
 public:
  QSize of(const QLabel& label);

 private:
  QString text_;
  QFont font_;
  QSize size_;
  bool known_ = false;
};

// A label's height at a width (QLabel::heightForWidth), kept until the label's text, font, alignment or
// wrapping or the width changes; for a label whose margins, indent and frame stay as they are.
class LabelHeight {
 public:
  int of(const QLabel& label, int width);

 private:
  QString text_;
  QFont font_;
  int flags_ = 0;
  int width_ = -1;
  int height_ = 0;
};

}  // namespace quv::app
