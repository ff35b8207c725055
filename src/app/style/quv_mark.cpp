/*
 * Draws the product mark with a painter and serves it as an image, a window icon and widgets. They
 * all go through paintQuvMark, which scales fixed design coordinates to the asked size. The mark
 * widget keeps its drawing in the application-wide pixmap cache, while the title widget stacks a
 * mark over a label whose colour it renews when the scheme changes.
 */
#include "app/style/quv_mark.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmapCache>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

#include "app/style/quv_colors.h"

namespace quv::app {

namespace {

constexpr qreal kMargin = 72;
constexpr qreal kSpan = 880;

QPainterPath roundedRect(const QRectF& rect, qreal radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

}  // namespace

void paintQuvMark(QPainter& painter, QPointF origin, qreal size) {
  // At size 88 one design unit is 0.1 px, so the tile's corner (100, 100) lands 2.8 px from the
  // origin and its side measures 82.4 px, leaving an equal rim all round.
  const qreal s = size / kSpan;
  // A design point to the view.
  const auto at = [&](qreal x, qreal y) { return origin + QPointF((x - kMargin) * s, (y - kMargin) * s); };
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);

  const QRectF tile(at(100, 100), QSizeF(824 * s, 824 * s));
  QLinearGradient gradient(tile.topLeft(), tile.bottomRight());
  gradient.setColorAt(0, QColor(79, 99, 224));
  gradient.setColorAt(1, QColor(43, 47, 148));
  painter.fillPath(roundedRect(tile, 185 * s), gradient);

  const QColor white(Qt::white);
  // The stroke straddles its path, reaching 28 units to either side, so the window's outer edge
  // starts at x 198 although the path starts at 226.
  painter.strokePath(roundedRect(QRectF(at(226, 262), QSizeF(572 * s, 500 * s)), 56 * s),
                     QPen(white, 56 * s, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));

  const auto line = [&](qreal x1, qreal x2, qreal y, qreal width) {
    QPen pen(white, width * s, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.drawLine(at(x1, y), at(x2, y));
  };
  line(226, 798, 392, 40);

  painter.setPen(Qt::NoPen);
  for (std::size_t index = 0; index < app_icon_spec::dotsX.size(); ++index) {
    painter.setBrush(index == 1 ? QColor(221, 226, 255) : white);
    painter.drawEllipse(QRectF(at(app_icon_spec::dotsX[index] - 20, 307), QSizeF(40 * s, 40 * s)));
  }
  for (const auto& row : app_icon_spec::rows) line(row.x1, row.x2, row.y, 44);
  painter.restore();
}

QImage quvMarkImage(int pixels) {
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paintQuvMark(painter, QPointF(0, 0), pixels);
  return image;
}

QIcon quvWindowIcon() {
  QIcon icon;
  // Pixmaps need a QGuiApplication, so one must exist before this is called.
  for (int pixels : {16, 22, 24, 32, 48, 64, 128, 256, 512}) icon.addPixmap(QPixmap::fromImage(quvMarkImage(pixels)));
  return icon;
}

QuvMark::QuvMark(qreal size, QWidget* parent) : QWidget(parent), size_(size) {
  setAccessibleName(QStringLiteral("quv"));
  const int side = int(std::ceil(size));
  setFixedSize(side, side);
}

QSize QuvMark::sizeHint() const {
  const int side = int(std::ceil(size_));
  return {side, side};
}

// Every answer row shows the mark and is painted again with every scroll: the mark is drawn once for its size
// and scale, then copied.
void QuvMark::paintEvent(QPaintEvent*) {
  const qreal scale = devicePixelRatioF();
  // Marks of equal size and scale share one pixmap. The cache may evict it, and the next paint
  // then draws it anew.
  const QString key = QStringLiteral("quv.mark/%1/%2").arg(size_).arg(scale);
  QPixmap drawn;
  if (!QPixmapCache::find(key, &drawn)) {
    const QSize pixels = (QSizeF(width(), height()) * scale).toSize();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set before painting, the painter works in widget units: a mark of size 20 at
    // scale 1.5 is drawn as 20 onto 30 by 30 pixels.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintQuvMark(painter, QPointF(0, 0), size_);
    painter.end();
    drawn = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, drawn);
  }
  QPainter(this).drawPixmap(0, 0, drawn);
}

QuvTitle::QuvTitle(Appearance& appearance, qreal size, std::optional<QString> subtitle, QWidget* parent)
    : QWidget(parent), appearance_(appearance), mark_(new QuvMark(size)) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(10);
  // The layout is already installed on this widget, so adding the mark makes this widget its
  // parent and owner.
  stack->addWidget(mark_, 0, Qt::AlignHCenter);
  if (subtitle) {
    subtitle_ = new QLabel(*subtitle);
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setWordWrap(true);
    subtitle_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    stack->addWidget(subtitle_);
    recolour();
    connect(&appearance_, &Appearance::schemeChanged, this, [this] { recolour(); });
  }
}

// Needs the subtitle label; the constructor calls and connects this only when there is one.
void QuvTitle::recolour() {
  QPalette palette = subtitle_->palette();
  palette.setColor(QPalette::WindowText, appearance_.resolve(QuvColors::secondary));
  subtitle_->setPalette(palette);
}

}  // namespace quv::app
