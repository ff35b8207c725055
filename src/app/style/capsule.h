// The capsule of a rectangle: a rounded rectangle whose corner radius is half its shorter side.
#pragma once

#include <QtCore/QRectF>
#include <QtGui/QPainterPath>

namespace quv::app {

inline QPainterPath capsule(const QRectF& rect) {
  const qreal radius = std::min(rect.width(), rect.height()) / 2;
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

}  // namespace quv::app
