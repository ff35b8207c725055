/*
 * Paints a sample text, word-wrapped, on a rounded panel and tells the layout how tall that panel
 * must be for a given width. setSampleFont stores the font as the widget's own, and both the
 * measuring in heightForWidth and the drawing in paintEvent read it from there. The two also share
 * the inset and the wrap flags: changing these in one place only would cut lines off or leave a
 * gap.
 */
#include "app/settings/font_preview.h"

#include <QtGui/QPainter>

#include <algorithm>

#include "app/style/quv_colors.h"

namespace quv::app {

namespace {
constexpr int kInset = 10;
constexpr qreal kRadius = 6;
constexpr int kWidestHint = 560;
}  // namespace

FontPreview::FontPreview(QString sample, const Appearance& appearance, QWidget* parent)
    : QWidget(parent), sample_(std::move(sample)), appearance_(appearance) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  connect(&appearance, &Appearance::schemeChanged, this, [this] { update(); });
}

void FontPreview::setSampleFont(const QFont& font) {
  setFont(font);
  // A new font changes the wrapped height, so the layout has to ask for the size again; update()
  // alone would repaint inside the old geometry.
  updateGeometry();
  update();
}

QSize FontPreview::sizeHint() const {
  // As wide as the sample on one line, as far as a settings page goes; the height follows the width given.
  const int wide = std::min(fontMetrics().size(0, sample_).width() + 2 * kInset, kWidestHint);
  return {wide, heightForWidth(wide)};
}

QSize FontPreview::minimumSizeHint() const { return {2 * kInset + fontMetrics().averageCharWidth() * 8, 0}; }

bool FontPreview::hasHeightForWidth() const { return true; }

// The sample broken into lines at the panel's inner width, whole.
int FontPreview::heightForWidth(int width) const {
  // At a width of 20 or less the insets leave nothing, so the inner width is held at 1. The height
  // of 1 << 20 is just a bound the text does not reach. A width of 560 wraps the sample at 540 and
  // adds 20 to the height found.
  const QRect room(0, 0, std::max(1, width - 2 * kInset), 1 << 20);
  return fontMetrics().boundingRect(room, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, sample_).height() +
         2 * kInset;
}

void FontPreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(appearance_.resolve(QuvColors::field));
  painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
  painter.setPen(appearance_.resolve(QuvColors::ink));
  painter.setFont(font());
  painter.drawText(rect().adjusted(kInset, kInset, -kInset, -kInset), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   sample_);
}

}  // namespace quv::app
