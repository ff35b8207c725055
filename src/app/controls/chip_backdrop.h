// The rounded backdrop of a chip: a fill, and an outline when it has one, drawn once for each size, look and
// scale and then taken from the pixmap cache. An antialiased rounded path is rasterised in enough spans that
// the toolkit splits its fill over its thread pool, a wake-up of other threads at every paint of a row that a
// running clock redraws ten times a second; a cached picture is copied on the painting thread alone.
#pragma once

#include <QtCore/QRect>
#include <QtGui/QColor>
#include <QtGui/QPainter>

#include <optional>

namespace quv::app {

struct ChipBackdrop {
  struct Outline {
    QColor colour;
    qreal width = 1;
  };
  qreal radius = 0;
  qreal inset = 0;  // the rounded rectangle's distance from each edge of the box
  QColor fill;
  std::optional<Outline> outline;

  // Draws the backdrop over `box` (in the painter's logical pixels), at `scale` device pixels to one.
  void draw(QPainter& painter, const QRect& box, qreal scale) const;
};

}  // namespace quv::app
