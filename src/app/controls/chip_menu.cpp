/*
 * Paints a tool button by hand as a chip and has the subclass fill its menu. Opening the menu runs
 * rebuild, which empties it before calling fill, so fill need not remove old rows. sizeHint and
 * paintEvent use the same sequence of padding, icon, gap, text, gap and indicator, and must change
 * together.
 */
#include "app/controls/chip_menu.h"

#include <QtGui/QPainter>

#include "app/controls/chip_backdrop.h"
#include "app/controls/scheme_bindings.h"
#include "app/style/quv_colors.h"

namespace quv::app {
namespace {

constexpr int kGap = 4;
constexpr int kIndicator = 8;

}  // namespace

ChipMenu::ChipMenu(const ViewEnv& view, QWidget* parent)
    : QToolButton(parent), view_(view), menu_(new QMenu(this)) {
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setPopupMode(QToolButton::InstantPopup);
  setAutoRaise(true);
  setFont(view.fonts.font(TextStyle::callout));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  menu_->setToolTipsVisible(true);
  setMenu(menu_);
  connect(menu_, &QMenu::aboutToShow, this, &ChipMenu::rebuild);
  // Colours are resolved while painting, so a repaint is enough to follow the scheme.
  connect(view.appearance.get(), &Appearance::schemeChanged, this, qOverload<>(&QWidget::update));
}

void ChipMenu::rebuild() {
  // Clearing deletes the actions the menu owns, so a subclass must not keep pointers from
  // addHeader or addRow past the next rebuild.
  menu_->clear();
  fill(*menu_);
}

void ChipMenu::setLabel(std::string_view symbol, const QString& text) {
  followIcon(this, view_, std::string(symbol), QuvColors::secondary);
  setText(text);
  updateGeometry();
}

QSize ChipMenu::sizeHint() const {
  const QFontMetrics metrics = fontMetrics();
  const int side = metrics.ascent();
  // With an ascent of 12 and a text 60 wide, the width is 8 + 12 + 4 + 60 + 4 + 8 + 8 = 104.
  return {padX + side + kGap + metrics.horizontalAdvance(text()) + kGap + kIndicator + padX,
          metrics.height() + 2 * padY};
}

void ChipMenu::paintEvent(QPaintEvent*) {
  const Appearance& look = *view_.appearance;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) painter.setOpacity(0.5);
  QColor outline = look.resolve(QuvColors::secondary);
  // Scales the alpha instead of replacing it, so a translucent colour stays in proportion: 0.6
  // becomes 0.15.
  outline.setAlphaF(outline.alphaF() * 0.25);
  const qreal scale = devicePixelRatioF();
  // The inset is half the outline's width, so the stroke's outer edge falls on the edge of the box
  // and is not clipped.
  ChipBackdrop{.radius = radius, .inset = 0.25, .fill = look.resolve(QuvColors::chip), .outline = {{outline, 0.5}}}
      .draw(painter, rect(), scale);

  const QFontMetrics metrics = fontMetrics();
  const int side = metrics.ascent();
  const int middle = rect().center().y();
  // Names what the two glyphs depend on: the icon, its side (which follows the font), the screen's
  // scale and the dark scheme. If one were left out, a change in it would leave old glyphs on the
  // chip.
  const QString key = QString::number(icon().cacheKey()) + QLatin1Char(' ') + QString::number(side) +
                      QLatin1Char(' ') + QString::number(scale) + (look.dark() ? QStringLiteral(" d") : QString());
  if (key != glyphKey_) {
    glyphKey_ = key;
    iconGlyph_ = icon().pixmap(QSize(side, side), scale);
    indicatorGlyph_ = view_.icons->pixmap("chevron.down", QSize(kIndicator, kIndicator),
                                          look.resolve(QuvColors::secondary), scale);
  }
  int x = padX;
  painter.drawPixmap(QRect(x, middle - side / 2, side, side), iconGlyph_);
  x += side + kGap;
  const int textWidth = metrics.horizontalAdvance(text());
  painter.setPen(look.resolve(QuvColors::ink));
  painter.drawText(QRect(x, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
  x += textWidth + kGap;
  painter.drawPixmap(QRect(x, middle - kIndicator / 2, kIndicator, kIndicator), indicatorGlyph_);
}

QAction* ChipMenu::addHeader(QMenu& menu, const QString& title) const {
  QAction* header = menu.addAction(title);
  header->setEnabled(false);
  header->setObjectName("header");
  return header;
}

QAction* ChipMenu::addRow(QMenu& menu, const QString& name, bool current, const QString& tip) const {
  QAction* row = current ? menu.addAction(view_.icons->icon("checkmark", view_.appearance->resolve(QuvColors::ink)), name)
                         : menu.addAction(name);
  row->setProperty("current", current);
  row->setToolTip(tip);
  return row;
}

}  // namespace quv::app
