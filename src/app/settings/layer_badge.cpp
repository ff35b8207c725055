/*
 * Draws a settings layer's name on a tinted capsule. Text and palette are set in restyle(), which
 * runs on construction, on a new layer and on a scheme change, while the fill asks tone() again at
 * each paint.
 */
#include "app/settings/layer_badge.h"

#include <QtGui/QPainter>

#include "app/settings/settings_form.h"
#include "app/style/quv_colors.h"
#include "core/settings/setting_row.h"

namespace quv::app {

LayerBadge::LayerBadge(std::optional<SettingsLayer> layer, const ViewEnv& view, QWidget* parent)
    : QLabel(parent), layer_(layer), view_(view) {
  setObjectName(QStringLiteral("layerBadge"));
  setFont(view.fonts.font(TextStyle::caption2, QFont::Medium));
  setContentsMargins(5, 1, 5, 1);
  setAlignment(Qt::AlignCenter);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(view.appearance.get(), &Appearance::schemeChanged, this, [this] { restyle(); });
  restyle();
}

void LayerBadge::setLayer(std::optional<SettingsLayer> layer) {
  if (layer == layer_) return;
  layer_ = layer;
  restyle();
}

// False for the user layer and also for no layer at all.
bool LayerBadge::amber() const { return layer_ && *layer_ != SettingsLayer::user; }

QColor LayerBadge::tone() const { return view_.appearance->resolve(amber() ? QuvColors::warning : QuvColors::secondary); }

void LayerBadge::restyle() {
  setText(layer_ ? qtext(settings_layer::label(*layer_)) : qtext(SettingRow::defaultBadge));
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, tone());
  setPalette(palette);
  update();
}

// The inner scope ends the painter before QLabel::paintEvent() opens its own on the same widget;
// two active painters on one widget are not allowed.
void LayerBadge::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = tone();
    fill.setAlphaF(fill.alphaF() * 0.15);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // The half-pixel inset keeps the smoothed edge inside the widget: a height of 17 gives a box
    // of 16 and a radius of 8.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  }
  QLabel::paintEvent(event);
}

}  // namespace quv::app
