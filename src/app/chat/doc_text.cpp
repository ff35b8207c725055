#include "app/chat/doc_text.h"

#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextLayout>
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
  // Drawing the text, on every paint of a row that scrolls in and every update of a growing answer, does not
  // shape it again.
  keepShapedLines(*document());
}

// The blocks a change touched keep their shaped text once laid out: the signal comes before the layout.
void keepShapedLines(QTextDocument& doc) {
  QObject::connect(&doc, &QTextDocument::contentsChange, &doc, [doc = &doc](int from, int, int added) {
    for (QTextBlock block = doc->findBlock(from); block.isValid() && block.position() <= from + added;
         block = block.next()) {
      block.layout()->setCacheEnabled(true);
    }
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
