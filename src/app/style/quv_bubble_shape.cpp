/*
 * Joins a rounded body and a tail triangle into one outline, with the tail's side following the
 * layout direction.
 */
#include "app/style/quv_bubble_shape.h"

#include <algorithm>

namespace quv::app {

QPainterPath QuvBubbleShape::path(const QRectF& rect, Qt::LayoutDirection direction) const {
  // Leading means left in a left-to-right layout and right in a right-to-left one.
  const bool left = tailLeading == (direction == Qt::LeftToRight);
  QRectF body = rect;
  if (left) {
    body.setLeft(rect.left() + tailWidth);
  } else {
    body.setRight(rect.right() - tailWidth);
  }
  const qreal r = std::min({radius, body.width() / 2, body.height() / 2});
  QPainterPath bubble;
  bubble.addRoundedRect(body, r, r);
  // The tail: a triangle from the body's edge to a tip outside it, near the top.
  const qreal edge = left ? body.left() : body.right();
  const qreal tip = left ? rect.left() : rect.right();
  const qreal inward = left ? r : -r;
  // A low body pulls the tail up to keep it inside: at height 16 it starts at 4 rather than 10.
  const qreal top = body.top() + std::min(tailTop, std::max<qreal>(0, body.height() - tailHeight));
  QPainterPath tail;
  tail.moveTo(tip, top);
  tail.lineTo(edge + inward, top);
  tail.lineTo(edge, top + tailHeight);
  tail.closeSubpath();
  return bubble.united(tail);
}

}  // namespace quv::app
