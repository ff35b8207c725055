/*
 * Paints the rows and the rounded background of the composer's popup menus. A row keeps its
 * content and repaints only when something in it changes, while the panel keeps its finished
 * background as a pixmap and copies from it. Colours are resolved through the appearance at each
 * paint, so a repaint is enough to pick up a new one.
 */
#include "app/composer/menu_row.h"

#include <QtGui/QPainter>

#include "app/platform/appearance.h"
#include "app/style/quv_colors.h"

namespace quv::app {

namespace {
constexpr int kPadX = 8;
constexpr int kPadY = 3;
constexpr int kGap = 8;
constexpr int kIcon = 14;
}  // namespace

MenuRow::MenuRow(Appearance& appearance, QWidget* parent) : QAbstractButton(parent), appearance_(appearance) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);  // the input keeps the focus
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MenuRow::setRow(const QIcon& icon, const QString& main, const QString& tail, Qt::TextElideMode mainElide,
                     bool highlighted) {
  // Icons are compared by cache key because QIcon has no equality operator; an unchanged row
  // returns without a repaint.
  if (icon.cacheKey() == icon_.cacheKey() && main == main_ && tail == tail_ && mainElide == mainElide_ &&
      highlighted == highlighted_) {
    return;
  }
  icon_ = icon;
  main_ = main;
  tail_ = tail;
  mainElide_ = mainElide;
  highlighted_ = highlighted;
  setAccessibleName(main);
  update();
}

QSize MenuRow::sizeHint() const { return {200, fontMetrics().height() + 2 * kPadY}; }

void MenuRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (highlighted_) {
    QColor accent = appearance_.resolve(QuvColors::accent);
    accent.setAlphaF(0.2f);
    painter.fillRect(rect(), accent);
  }
  QRect area = rect().adjusted(kPadX, kPadY, -kPadX, -kPadY);
  if (!icon_.isNull()) {
    const qreal scale = devicePixelRatioF();
    // The pixmap is rendered again when the icon changes or the row lands on a screen with another
    // pixel ratio.
    if (iconPixmapKey_ != icon_.cacheKey() || iconPixmapScale_ != scale) {
      iconPixmap_ = icon_.pixmap(QSize(kIcon, kIcon), scale);
      iconPixmapKey_ = icon_.cacheKey();
      iconPixmapScale_ = scale;
    }
    painter.drawPixmap(QRect(area.left(), area.center().y() - kIcon / 2, kIcon, kIcon), iconPixmap_);
    area.setLeft(area.left() + kIcon + kGap);
  }
  const QFontMetrics metrics = fontMetrics();
  painter.setPen(appearance_.resolve(QuvColors::ink));
  // Cut only what does not fit: the slash menu keeps "/word" whole, the @-menu cuts a path in the middle.
  const int full = metrics.horizontalAdvance(main_);
  // In a row 200 wide with an icon, the text area starts at 30 and is 162 wide. A main text of 100
  // is drawn whole and the tail starts at 138 with 53 left; a main text of 300 is cut to 162, or
  // drawn at full length with ElideNone.
  const bool fits = full <= area.width() || mainElide_ == Qt::ElideNone;
  const int mainWidth = fits ? full : area.width();
  const QString shown = fits ? main_ : metrics.elidedText(main_, mainElide_, mainWidth);
  painter.drawText(QRect(area.left(), area.top(), mainWidth + 1, area.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   shown);
  if (!tail_.isEmpty()) {
    const int left = area.left() + mainWidth + kGap;
    // Goes negative when the main text fills the row, hence the floor at zero.
    const int width = std::max(0, area.right() - left);
    painter.setPen(appearance_.resolve(QuvColors::secondary));
    painter.drawText(QRect(left, area.top(), width, area.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(tail_, Qt::ElideRight, width));
  }
}

void MenuPanel::paint(QWidget& widget, Appearance& appearance, const QRect& dirty) {
  QColor stroke = appearance.resolve(QuvColors::secondary);
  stroke.setAlphaF(stroke.alphaF() * 0.25f);
  const QColor fill = appearance.resolve(QuvColors::panel);
  const qreal scale = widget.devicePixelRatioF();
  // The rounded shape is drawn again only when size, pixel ratio or a colour differs from the kept
  // pixmap; other paints just copy.
  if (drawn_.isNull() || size_ != widget.size() || scale_ != scale || fill_ != fill.rgba() ||
      stroke_ != stroke.rgba()) {
    size_ = widget.size();
    scale_ = scale;
    fill_ = fill.rgba();
    stroke_ = stroke.rgba();
    drawn_ = QPixmap(size_ * scale);
    drawn_.setDevicePixelRatio(scale);
    drawn_.fill(Qt::transparent);
    QPainter painter(&drawn_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(stroke, 1));
    painter.setBrush(fill);
    // A pen 1 wide is centred on its path, so the half-unit inset keeps the whole outline inside
    // the pixmap.
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size_)).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  }
  QPainter painter(&widget);
  const QRect part = dirty.intersected(widget.rect());
  // The target is in widget units and the source in device pixels: at scale 2, a dirty area of 30
  // by 40 at (10, 20) is copied from 60 by 80 at (20, 40).
  painter.drawPixmap(part, drawn_, QRectF(QPointF(part.topLeft()) * scale, QSizeF(part.size()) * scale).toRect());
}

}  // namespace quv::app
