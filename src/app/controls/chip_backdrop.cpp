/*
 * Draws the backdrop through the application's shared QPixmapCache: a text key is looked up, and
 * the picture is rasterised and stored only on a miss. The cache may evict a picture at any time,
 * and the next draw then makes it again.
 */
#include "app/controls/chip_backdrop.h"

#include <QtGui/QImage>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <QtGui/QPixmapCache>

#include <cmath>

namespace quv::app {
namespace {

// Whatever drawn reads must be part of the key, or two different looks would share one picture.
// HexArgb keeps the alpha, which the default colour name drops.
QString keyOf(const ChipBackdrop& look, QSize size, qreal scale) {
  QString key = QStringLiteral("quv.chip %1x%2 %3 %4 %5 %6")
                    .arg(size.width())
                    .arg(size.height())
                    .arg(look.radius)
                    .arg(look.inset)
                    .arg(look.fill.name(QColor::HexArgb))
                    .arg(scale);
  if (look.outline) {
    key += QStringLiteral(" %1 %2").arg(look.outline->colour.name(QColor::HexArgb)).arg(look.outline->width);
  }
  return key;
}

QPixmap drawn(const ChipBackdrop& look, QSize size, qreal scale) {
  // Rounded up so the far edge is not cut off: 33 logical pixels at scale 1.25 give 41.25, hence
  // 42 device pixels.
  const QSize pixels(static_cast<int>(std::ceil(size.width() * scale)),
                     static_cast<int>(std::ceil(size.height() * scale)));
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setDevicePixelRatio(scale);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(look.inset, look.inset, -look.inset, -look.inset),
                         look.radius, look.radius);
    painter.fillPath(shape, look.fill);
    if (look.outline) {
      painter.setPen(QPen(look.outline->colour, look.outline->width));
      painter.drawPath(shape);
    }
  }
  return QPixmap::fromImage(std::move(image));
}

}  // namespace

void ChipBackdrop::draw(QPainter& painter, const QRect& box, qreal scale) const {
  if (box.isEmpty()) return;
  const QString key = keyOf(*this, box.size(), scale);
  QPixmap picture;
  if (!QPixmapCache::find(key, &picture)) {
    picture = drawn(*this, box.size(), scale);
    QPixmapCache::insert(key, picture);
  }
  painter.drawPixmap(box.topLeft(), picture);
}

}  // namespace quv::app
