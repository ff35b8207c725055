/*
 * Shows one transcript picture with a caption below it. setValue gets the decoded picture and the
 * caption, pictureRect derives the geometry that measuring, placing and painting share, and
 * paintEvent draws from a cached framed pixmap. The cache is dropped when the picture changes and
 * redrawn when the screen's scale or the line's colour does.
 */
#include "app/chat/chat_image_view.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>

#include <algorithm>

#include "app/chat/chat_view_texts.h"
#include "app/chat/thumbnails.h"
#include "app/style/quv_colors.h"

namespace quv::app {

ChatImageView::ChatImageView(const ChatRowServices& services, RowFlags& flags, QWidget* parent)
    : ChatRow(services, flags, parent), caption_(new QLabel(this)) {
  caption_->setTextFormat(Qt::PlainText);
  caption_->setFont(services.fonts.font(TextStyle::caption));
  setTextColour(caption_, services.appearance.resolve(QuvColors::secondary));
}

QSize ChatImageView::fitted(QSize size) {
  // An empty size has no ratio to keep. Otherwise the tighter side decides: 480 × 200 becomes 240
  // × 100, and 100 × 400 becomes 40 × 160.
  if (size.isEmpty()) return {};
  return size.scaled(kBox, Qt::KeepAspectRatio);  // resizable: a small picture grows to the box too
}

void ChatImageView::setValue(const ChatRowValue& value) {
  const ChatImage& image = std::get<ChatItem::Image>(value.segment.item()->kind).image;
  picture_ = thumbnails::image(value.imageHash, image.data);
  // The same picture again (its row given a new value, or a row of the same picture): its drawing stays.
  if (!picture_ || value.imageHash != framedKey_) framed_ = QPixmap();
  // Updated only after the comparison above, which needs the key of the previous picture.
  framedKey_ = value.imageHash;
  const std::string caption = std::string(chat_texts::imageCaption) + image.line();
  caption_->setText(QString::fromStdString(caption));
  // The caption must move when the picture's height changes, even if the row keeps its size and
  // gets no resize event. Null marks this direct call, so the base class is skipped.
  resizeEvent(nullptr);
  update();
}

QRect ChatImageView::pictureRect() const {
  if (!picture_) return {};
  return QRect(QPoint(kIndent + kGap, 0), fitted(picture_->size()));
}

// The width is ignored because the picture's size depends only on the box and the caption does not
// wrap. The sum has to match the placing in resizeEvent.
int ChatImageView::rowHeight(int) const {
  const QRect picture = pictureRect();
  return (picture.isEmpty() ? 0 : picture.height() + kSpacing) + caption_->sizeHint().height();
}

void ChatImageView::resizeEvent(QResizeEvent* event) {
  if (event != nullptr) ChatRow::resizeEvent(event);
  const QRect picture = pictureRect();
  // QRect::bottom() is the last row inside the rectangle, hence the 1: a picture 100 high puts the
  // caption at 99 + 1 + 4 = 104.
  const int top = picture.isEmpty() ? 0 : picture.bottom() + 1 + kSpacing;
  caption_->setGeometry(kIndent + kGap, top, std::max(1, width() - kIndent - kGap), caption_->sizeHint().height());
}

void ChatImageView::paintEvent(QPaintEvent*) {
  const QRect target = pictureRect();
  if (target.isEmpty()) return;
  // The picture scaled into its rounded frame, with the frame's line, is drawn once per value, screen and
  // colour, then only copied: 1 px around the picture holds the line.
  const qreal scale = devicePixelRatioF();
  QColor stroke = services_.appearance.resolve(QuvColors::secondary);
  stroke.setAlphaF(stroke.alphaF() * 0.25f);
  if (framed_.isNull() || framed_.devicePixelRatio() != scale || framedStroke_ != stroke) {
    // One pixel more on each side. A 240 × 100 picture at scale 2 gives a pixmap of 484 × 204
    // device pixels.
    const QSize outer = target.size() + QSize(2, 2);
    QImage framed(outer * scale, QImage::Format_ARGB32_Premultiplied);
    framed.setDevicePixelRatio(scale);
    framed.fill(Qt::transparent);
    QPainter painter(&framed);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRect inner(QPoint(1, 1), target.size());
    QPainterPath frame;
    frame.addRoundedRect(QRectF(inner), kRadius, kRadius);
    painter.save();
    painter.setClipPath(frame);
    painter.drawImage(inner, *picture_);
    // Lifts the clip before the line is drawn. The pen is centred on the path, so the clip would
    // cut off its outer half.
    painter.restore();
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(frame);
    painter.end();
    framed_ = QPixmap::fromImage(std::move(framed));
    framedStroke_ = stroke;
  }
  // Shifted back by the extra pixel, so that the picture itself lands on the target.
  QPainter(this).drawPixmap(target.topLeft() - QPoint(1, 1), framed_);
}

}  // namespace quv::app
