/*
 * Paints the initials centred on a filled circle. Both colours are resolved at each paint and none
 * is cached, so a scheme change only has to ask for a repaint.
 */
#include "app/settings/account_avatar.h"

#include <QtGui/QPainter>

#include "app/style/quv_colors.h"

namespace quv::app {

// In each pair the first value serves the light appearance and the second the dark: 0x14171A lies
// behind 0xFAFBFC letters in light, 0xEEF1F4 behind 0x0F1215 in dark.
const ColorPair AccountAvatar::circle = QuvColors::dynamic(0x14171A, 0xEEF1F4);
const ColorPair AccountAvatar::letters = QuvColors::dynamic(0xFAFBFC, 0x0F1215);

AccountAvatar::AccountAvatar(QString initials, const ViewEnv& view, QWidget* parent)
    : QWidget(parent), initials_(std::move(initials)), view_(view) {
  setObjectName(QStringLiteral("avatar"));
  setFixedSize(side, side);
  setFocusPolicy(Qt::NoFocus);
  connect(view_.appearance.get(), &Appearance::schemeChanged, this, qOverload<>(&QWidget::update));
}

void AccountAvatar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Without a pen the circle has no outline; the text needs one, so it is set again below.
  painter.setPen(Qt::NoPen);
  painter.setBrush(view_.appearance->resolve(circle));
  painter.drawEllipse(rect());
  painter.setPen(view_.appearance->resolve(letters));
  painter.setFont(view_.fonts.font(TextStyle::title3, QFont::DemiBold));
  painter.drawText(rect(), Qt::AlignCenter, initials_);
}

}  // namespace quv::app
