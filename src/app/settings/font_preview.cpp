#include "app/settings/font_preview.h"

#include <QtGui/QPainter>

#include "app/style/quv_colors.h"

namespace quv::app {

namespace {
constexpr int kInset = 10;
constexpr qreal kRadius = 6;
}  // namespace

FontPreview::FontPreview(QString sample, const Appearance& appearance, QWidget* parent)
    : QWidget(parent), sample_(std::move(sample)), appearance_(appearance) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(&appearance, &Appearance::schemeChanged, this, [this] { update(); });
}

void FontPreview::setSampleFont(const QFont& font) {
  setFont(font);
  updateGeometry();
  update();
}

QSize FontPreview::sizeHint() const {
  const QSize text = fontMetrics().size(0, sample_);
  return {text.width() + 2 * kInset, text.height() + 2 * kInset};
}

void FontPreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(appearance_.resolve(QuvColors::field));
  painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
  painter.setPen(appearance_.resolve(QuvColors::ink));
  painter.setFont(font());
  painter.drawText(rect().adjusted(kInset, kInset, -kInset, -kInset), Qt::AlignLeft | Qt::AlignTop, sample_);
}

}  // namespace quv::app
