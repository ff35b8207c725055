// The speech bubble of the user's messages: a rounded rectangle whose top corner on the tail's side is a
// small pointed tail reaching out of the rectangle, so the bubble points at the icon beside it.
#pragma once

#include <QtCore/QRectF>
#include <QtGui/QPainterPath>

namespace quv::app {

struct QuvBubbleShape {
  static constexpr qreal radius = 14;
  static constexpr qreal tailWidth = 6;   // how far the tail reaches out of the rectangle
  static constexpr qreal tailHeight = 12;  // the tail's height at the rectangle's edge
  static constexpr qreal tailTop = 10;     // from the rectangle's top to the tail's tip

  bool tailLeading = true;

  // The outline within `rect`: the body takes the rectangle less the tail's width on the tail's side.
  QPainterPath path(const QRectF& rect, Qt::LayoutDirection direction = Qt::LeftToRight) const;
};

}  // namespace quv::app
