#include "app/controls/chip_backdrop.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cstdlib>

namespace quv::app {
namespace {

// The largest difference of one channel between two pictures of the same size.
int largestDifference(const QImage& a, const QImage& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  }
  return largest;
}

QImage canvas(QSize size, qreal scale) {
  QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(QColor(250, 249, 245));
  return image;
}

// The cached backdrop looks as the rounded path painted in place, at every size, with and without its outline,
// over a box that does not start at the origin, at 1x and 2x, painted once and again from the cache. The outline
// is laid over the fill in the picture before both go over the window, so an edge pixel may round differently by
// a few levels of 255.
TEST(ChipBackdrop, LooksAsThePathPaintedInPlace) {
  const QColor fill(30, 30, 40, 26);
  const QColor outline(60, 60, 67, 40);
  for (const qreal scale : {1.0, 2.0}) {
    for (const QSize size : {QSize(40, 22), QSize(113, 25), QSize(7, 7)}) {
      for (const bool outlined : {false, true}) {
        const QRect box(QPoint(13, 5), size);
        QImage direct = canvas(QSize(140, 40), scale);
        {
          QPainter painter(&direct);
          painter.setRenderHint(QPainter::Antialiasing);
          QPainterPath shape;
          const qreal inset = outlined ? 0.25 : 0;
          shape.addRoundedRect(QRectF(box).adjusted(inset, inset, -inset, -inset), 6, 6);
          painter.fillPath(shape, fill);
          if (outlined) {
            painter.setPen(QPen(outline, 0.5));
            painter.drawPath(shape);
          }
        }
        ChipBackdrop look{.radius = 6, .inset = outlined ? 0.25 : 0, .fill = fill};
        if (outlined) look.outline = ChipBackdrop::Outline{outline, 0.5};
        for (int pass = 0; pass < 2; ++pass) {
          QImage cached = canvas(QSize(140, 40), scale);
          {
            QPainter painter(&cached);
            look.draw(painter, box, scale);
          }
          EXPECT_LE(largestDifference(direct, cached), 4)
              << "scale " << scale << ", " << size.width() << "x" << size.height() << (outlined ? ", outlined" : "")
              << ", pass " << pass;
        }
      }
    }
  }
}

}  // namespace
}  // namespace quv::app
