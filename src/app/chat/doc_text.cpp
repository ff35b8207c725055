#include "app/chat/doc_text.h"

#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>

#include <cmath>

namespace quv::app {

DocText::DocText(QWidget* parent) : QTextBrowser(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setUndoRedoEnabled(false);
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
  document()->setDocumentMargin(0);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  connect(document(), &QTextDocument::contentsChanged, this, [this] {
    heights_.clear();
    updateGeometry();
  });
}

void DocText::setStyled(const StyledText& styled) {
  clear();
  QTextCursor cursor(document());
  QTextCharFormat base;
  base.setFont(font());
  insertStyled(cursor, styled, base, palette());
}

int DocText::heightForWidth(int width) const {
  if (const auto found = heights_.find(width); found != heights_.end()) return found->second;
  const int frame = 2 * frameWidth();
  QTextDocument* doc = document();
  const qreal before = doc->textWidth();
  const qreal wanted = std::max(0, width - frame);
  // Every new text width lays the whole document out again: at the width it has, it is only read.
  if (wanted != before) doc->setTextWidth(wanted);
  const int height = static_cast<int>(std::ceil(doc->size().height())) + frame;
  if (wanted != before) doc->setTextWidth(before);
  heights_[width] = height;
  return height;
}

QSize DocText::sizeHint() const {
  const int width = std::max(1, this->width());
  return {static_cast<int>(std::ceil(document()->idealWidth())) + 2 * frameWidth(), heightForWidth(width)};
}

QSize DocText::minimumSizeHint() const { return {0, 0}; }

void DocText::resizeEvent(QResizeEvent* event) {
  QTextBrowser::resizeEvent(event);
  updateGeometry();
}

}  // namespace quv::app
