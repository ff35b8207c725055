// Measures of what a window draws: WCAG contrast between colours and of drawn pixels against their background,
// and whether a widget's text fits the rectangle it was given (not cut, not shortened with "…").
#pragma once

#include <QtGui/QColor>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/controls/elided_label.h"

namespace quv::test::measures {

// The relative luminance of an opaque colour (WCAG 2).
inline double luminance(const QColor& colour) {
  const auto channel = [](double value) {
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// The contrast ratio of two opaque colours, 1 to 21.
inline double contrast(const QColor& a, const QColor& b) {
  const double x = luminance(a), y = luminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// `colour` (with its alpha) over an opaque `background`.
inline QColor over(const QColor& colour, const QColor& background) {
  const double a = colour.alphaF();
  return QColor::fromRgbF(float(colour.redF() * a + background.redF() * (1 - a)),
                          float(colour.greenF() * a + background.greenF() * (1 - a)),
                          float(colour.blueF() * a + background.blueF() * (1 - a)));
}

// The strongest contrast any pixel of `image` inside `area` has against `background`: the solid core of a drawn
// glyph, line or symbol, where its edges fade into the background.
inline double strongestContrast(const QImage& image, const QRect& area, const QColor& background) {
  double best = 1.0;
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      best = std::max(best, contrast(over(image.pixelColor(x, y), background), background));
    }
  }
  return best;
}

// `widget` as the screen shows it: its window drawn, cut to the widget's rectangle grown by `margin` pixels on
// every side (the pixels just outside give the background it is drawn on).
inline QImage shot(QWidget* widget, int margin = 0) {
  QWidget* window = widget->window();
  const QImage whole = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const qreal scale = whole.devicePixelRatio();
  const QRect place(widget->mapTo(window, QPoint(0, 0)), widget->size());
  const QRect area = place.adjusted(-margin, -margin, margin, margin);
  QImage cut = whole.copy(QRect(area.topLeft() * scale, area.size() * scale));
  cut.setDevicePixelRatio(1.0);
  return scale == 1.0 ? cut : cut.scaled(area.size());
}

// What is wrong with how `widget` shows its text; empty when it fits. A wrapping label needs the height its
// lines take at its width; any other label, button and field needs its text's advance; an elided label must
// not be shortening its text; a plain-text field's placeholder must fit the field.
inline std::string fitProblem(const QWidget* widget) {
  const auto say = [widget](const QString& what, int need, int have) {
    return (widget->objectName() + QStringLiteral(": ") + what + QStringLiteral(" needs ") + QString::number(need) +
            QStringLiteral(", has ") + QString::number(have))
        .toStdString();
  };
  if (const auto* elided = qobject_cast<const app::ElidedLabel*>(widget)) {
    const int need = elided->fontMetrics().horizontalAdvance(elided->fullText());
    if (need > elided->contentsRect().width()) return say(QStringLiteral("width"), need, elided->contentsRect().width());
    return {};
  }
  if (const auto* label = qobject_cast<const QLabel*>(widget)) {
    const QRect room = label->contentsRect();
    if (label->wordWrap()) {
      const int need = label->heightForWidth(label->width());
      if (need > label->height()) return say(QStringLiteral("height"), need, label->height());
      return {};
    }
    const QSize need = label->fontMetrics().size(0, label->text());
    if (need.width() > room.width()) return say(QStringLiteral("width"), need.width(), room.width());
    if (label->fontMetrics().height() > room.height()) return say(QStringLiteral("height"), need.height(), room.height());
    return {};
  }
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    const QSize need = button->sizeHint();
    if (need.width() > button->width()) return say(QStringLiteral("width"), need.width(), button->width());
    if (need.height() > button->height()) return say(QStringLiteral("height"), need.height(), button->height());
    return {};
  }
  if (const auto* field = qobject_cast<const QPlainTextEdit*>(widget)) {
    const int margin = int(field->document()->documentMargin());
    const QRect room = field->viewport()->rect().adjusted(margin, margin, -margin, -margin);
    const int need = field->fontMetrics()
                         .boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap, field->placeholderText())
                         .height();
    if (need > room.height()) return say(QStringLiteral("placeholder height"), need, room.height());
    return {};
  }
  if (widget->hasHeightForWidth()) {
    const int need = widget->heightForWidth(widget->width());
    if (need > widget->height()) return say(QStringLiteral("height"), need, widget->height());
    return {};
  }
  return {};
}

}  // namespace quv::test::measures
