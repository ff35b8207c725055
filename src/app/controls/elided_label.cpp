#include "app/controls/elided_label.h"

#include <QtCore/QEvent>
#include <QtGui/QFontMetrics>

namespace quv::app {

ElidedLabel::ElidedLabel(QString text, Qt::TextElideMode mode, QWidget* parent)
    : QLabel(parent), full_(std::move(text)), mode_(mode) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  elide();
}

void ElidedLabel::setFullText(const QString& text) {
  full_ = text;
  hint_ = {};
  elide();
  updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const { return {0, fontMetrics().height()}; }

// The views that place the label ask for its size hint several times a placing: it is measured once for a text
// and font.
QSize ElidedLabel::sizeHint() const {
  if (!hint_.isValid()) hint_ = {fontMetrics().horizontalAdvance(full_) + 1, fontMetrics().height()};
  return hint_;
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    hint_ = {};
    elide();
  }
}

void ElidedLabel::elide() {
  const int room = contentsRect().width();
  setText(room <= 0 ? full_ : fontMetrics().elidedText(full_, mode_, room));
}

}  // namespace quv::app
