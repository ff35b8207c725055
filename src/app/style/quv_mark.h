// The product mark, drawn from shapes at any size: a blue gradient tile with a white window outline, its
// title-bar rule and three dots, and two text lines. Laid out on a 1024-unit grid of which the mark fills the
// inner 880 (a design coordinate X is drawn at (X - 72) * size / 880). The same in light and dark.
#pragma once

#include <QtCore/QPointF>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <array>
#include <optional>

#include "app/platform/appearance.h"

class QLabel;
class QPainter;

namespace quv::app {

// The design tables of the mark, in design units.
namespace app_icon_spec {
inline constexpr std::array<double, 3> dotsX{300, 370, 440};
struct Row {
  double x1, x2, y;
};
inline constexpr std::array<Row, 2> rows{{{330, 560, 520}, {330, 470, 630}}};
}  // namespace app_icon_spec

// Draws the mark filling the square of side `size` whose top-left corner is `origin`.
void paintQuvMark(QPainter& painter, QPointF origin, qreal size);
// The mark on a transparent square of `pixels`.
QImage quvMarkImage(int pixels);
// The window icon: the mark at the usual icon sizes.
QIcon quvWindowIcon();

class QuvMark : public QWidget {
  Q_OBJECT
 public:
  explicit QuvMark(qreal size, QWidget* parent = nullptr);
  qreal markSize() const { return size_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal size_;
};

// The mark over an optional subtitle: centred, 10 px apart, the subtitle plain text in the secondary colour,
// wrapped with every line centred.
class QuvTitle : public QWidget {
  Q_OBJECT
 public:
  QuvTitle(Appearance& appearance, qreal size, std::optional<QString> subtitle = std::nullopt,
           QWidget* parent = nullptr);
  QuvMark* mark() const { return mark_; }
  QLabel* subtitle() const { return subtitle_; }  // none without a subtitle

 private:
  void recolour();

  Appearance& appearance_;
  QuvMark* mark_;
  QLabel* subtitle_ = nullptr;
};

}  // namespace quv::app
