#include "app/sheets/wrapped_address.h"

#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QTextDocument>
#include <QtGui/QTextOption>

#include <algorithm>
#include <cmath>

namespace quv::app {

WrappedAddress::WrappedAddress(const QString& address, QWidget* parent) : QTextEdit(parent) {
  setReadOnly(true);
  setAcceptRichText(false);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  document()->setDocumentMargin(0);
  QTextOption option = document()->defaultTextOption();
  option.setAlignment(Qt::AlignHCenter);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  document()->setDefaultTextOption(option);
  // Drawn on the sheet itself, as a label is.
  QPalette palette = this->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  setPalette(palette);
  viewport()->setAutoFillBackground(false);
  setPlainText(address);
  // As tall as its lines at the width it has, whenever they are laid out again (a new width or font).
  connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          [this](const QSizeF& size) { setFixedHeight(std::max(1, static_cast<int>(std::ceil(size.height())))); });
}

void WrappedAddress::fitTo(int width) {
  // Wrapped at the width given, not at the viewport's, which a text edit lays out at other widths on the way.
  setLineWrapMode(QTextEdit::FixedPixelWidth);
  setLineWrapColumnOrWidth(width);
  setFixedWidth(width);
}

}  // namespace quv::app
