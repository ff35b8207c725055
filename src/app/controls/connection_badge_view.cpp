/*
 * Shows the connection state as a separator and a text, and keeps both current through two
 * signals. A new badge goes to show(), which stores it, sets the text and recolours; a scheme
 * change only recolours, from the stored badge. The constructor calls show() itself, since the
 * signals bring only later changes.
 */
#include "app/controls/connection_badge_view.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

#include "app/style/quv_colors.h"

namespace quv::app {
namespace {

// Sets the colour for the active, inactive and disabled groups alike and leaves the palette's
// other roles as they were.
void paintText(QLabel& label, const QColor& colour) {
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, colour);
  label.setPalette(palette);
}

}  // namespace

ConnectionBadgeView::ConnectionBadgeView(const ConnectionStatus& status, const Appearance& appearance,
                                         QWidget* parent)
    : QWidget(parent), appearance_(appearance) {
  setObjectName(QStringLiteral("connectionBadge"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  separator_ = new QLabel(QStringLiteral(" | "));
  separator_->setObjectName(QStringLiteral("connectionBadge.separator"));
  text_ = new QLabel;
  text_->setObjectName(QStringLiteral("connectionBadge.text"));
  row->addWidget(separator_, 0, Qt::AlignVCenter);
  row->addWidget(text_, 0, Qt::AlignVCenter);

  connect(&status, &ConnectionStatus::badgeChanged, this, &ConnectionBadgeView::show);
  connect(&appearance, &Appearance::schemeChanged, this, &ConnectionBadgeView::recolour);
  show(status.badge());
}

const ColorPair& ConnectionBadgeView::colour(ConnectionBadge badge) {
  // Every badge but connected gets amber, hidden included, though show() hides the view for that
  // one.
  return badge == ConnectionBadge::connected ? QuvColors::green : QuvColors::amber;
}

void ConnectionBadgeView::show(ConnectionBadge badge) {
  badge_ = badge;
  text_->setText(QString::fromStdString(connection_badge::text(badge)));
  // Must follow the storing of badge_, from which recolour() picks the text's colour.
  recolour();
  setVisible(badge != ConnectionBadge::hidden);
}

void ConnectionBadgeView::recolour() {
  paintText(*separator_, appearance_.resolve(QuvColors::tertiary));
  paintText(*text_, appearance_.resolve(colour(badge_)));
}

}  // namespace quv::app
