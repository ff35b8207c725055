#include "app/chat/selectable_label.h"

#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QPainter>
#include <QtGui/QTextDocument>
#include <QtGui/QTextOption>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>

#include <algorithm>
#include <cmath>

#include "app/chat/doc_text.h"

namespace quv::app {

SelectableLabel::SelectableLabel(QWidget* parent) : QLabel(parent) {}

SelectableLabel::~SelectableLabel() = default;

bool SelectableLabel::plainSelectable() const {
  return textFormat() == Qt::PlainText && wordWrap() &&
         (textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)) && !text().isEmpty() &&
         margin() == 0 && indent() < 0 && frameWidth() == 0 && contentsMargins().isNull() &&
         minimumSize().isNull() && buddy() == nullptr && !style()->inherits("QStyleSheetStyle");
}

QTextDocument& SelectableLabel::laidOut(qreal width) const {
  if (!doc_) {
    doc_ = std::make_unique<QTextDocument>();
    doc_->setUndoRedoEnabled(false);
    doc_->setDocumentMargin(0);
    keepShapedLines(*doc_);
  }
  // Set up as the label sets up its own: its font, its alignment with word wrap, no margin, the width, the text.
  // Each setting lays the document out again: a text that goes is taken out first when more than it changes,
  // and only what changed is set.
  const int align = static_cast<int>(alignment());
  const bool settled = set_ && font() == font_ && align == align_;
  const bool cleared = !settled || (text() != text_ && doc_->textWidth() != width);
  if (cleared) doc_->clear();
  if (!settled) {
    doc_->setDefaultFont(font());
    QTextOption option = doc_->defaultTextOption();
    option.setAlignment(alignment());
    option.setWrapMode(QTextOption::WordWrap);
    doc_->setDefaultTextOption(option);
    font_ = font();
    align_ = align;
    set_ = true;
  }
  if (doc_->textWidth() != width) doc_->setTextWidth(width);
  if (cleared || text() != text_) {
    doc_->setPlainText(text());
    text_ = text();
  }
  return *doc_;
}

int SelectableLabel::heightForWidth(int width) const {
  ensurePolished();
  if (!plainSelectable()) return QLabel::heightForWidth(width);
  return static_cast<int>(std::ceil(laidOut(std::max(width, 0)).size().height()));
}

// As QLabel draws its document: from the top of the contents (lower when centred or at the bottom), clipped to
// them, in the label's palette with its text role's colour for the text.
void SelectableLabel::paintEvent(QPaintEvent* event) {
  if (!plainSelectable() || hasSelectedText() || hasFocus() || !isEnabled()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  drawFrame(&painter);
  const QRect contents = contentsRect();
  const QTextDocument& doc = laidOut(contents.width());
  const qreal height = doc.documentLayout()->documentSize().height();
  qreal top = 0;
  if (alignment() & Qt::AlignVCenter) {
    top = std::max((contents.height() - height) / 2, qreal(0));
  } else if (alignment() & Qt::AlignBottom) {
    top = std::max(contents.height() - height, qreal(0));
  }
  const QRectF shown(QRectF(contents.x(), top + contents.y(), contents.width(), contents.height()).toAlignedRect());
  QStyleOption option;
  option.initFrom(this);
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = option.palette;
  if (foregroundRole() != QPalette::Text) context.palette.setColor(QPalette::Text, context.palette.color(foregroundRole()));
  painter.translate(shown.topLeft());
  painter.setClipRect(shown.translated(-shown.x(), -shown.y()));
  doc.documentLayout()->draw(&painter, context);
}

}  // namespace quv::app
