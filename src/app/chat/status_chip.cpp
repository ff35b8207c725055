/*
 * Draws a clickable chip whose size and painting both follow from its font, title and optional
 * icon. set() stores new content and asks for a new layout only if the width may change; parts()
 * divides the current rectangle, and paintEvent() and shownTitle() both rely on that division. The
 * goal chip adds a stored snapshot and a timer, and passes each new title through set().
 */
#include "app/chat/status_chip.h"

#include <QtCore/QEvent>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>

#include <chrono>

#include "app/chat/status_bar_texts.h"
#include "app/controls/chip_backdrop.h"
#include "app/style/quv_colors.h"
#include "core/status/goal_text.h"

namespace quv::app {
namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

StatusChip::StatusChip(const ViewEnv& view, QWidget* parent)
    : QAbstractButton(parent), view_(view), tint_(QuvColors::secondary) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The action is looked up at click time, so it can be assigned after construction; an empty one
  // makes the click do nothing.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (action) action();
  });
  connect(view.appearance.get(), &Appearance::schemeChanged, this, qOverload<>(&QWidget::update));
}

void StatusChip::set(const QString& title, std::optional<std::string> icon, const QString& help,
                     const ColorPair& tint) {
  // Compared before the members are overwritten. Only the title and icon affect the width, so a
  // new tint or tooltip repaints without a new layout, and an identical call ends early.
  const bool resized = title != title_ || icon != icon_;
  if (!resized && help == toolTip() && tint.light == tint_.light && tint.dark == tint_.dark) return;
  title_ = title;
  icon_ = std::move(icon);
  tint_ = tint;
  setText(title);
  setToolTip(help);
  setAccessibleName(title);
  if (resized) updateGeometry();
  update();
}

int StatusChip::iconSide() const { return fontMetrics().ascent(); }

int StatusChip::widthFor(int titleWidth) const {
  // Must agree with parts(). With a 12-pixel icon and a 40-pixel title this is 5 + 12 + 3 + 40 + 3
  // + 7 + 5 = 75; without the icon it is 60.
  return padX + (icon_ ? iconSide() + gap : 0) + titleWidth + gap + chevronSide + padX;
}

QSize StatusChip::sizeHint() const {
  const QFontMetrics metrics = fontMetrics();
  // One pixel more than the measured title, so that the title is not elided at the size the chip
  // asks for.
  return {widthFor(metrics.horizontalAdvance(title_) + 1), metrics.height() + 2 * padY};
}

QSize StatusChip::minimumSizeHint() const {
  const QFontMetrics metrics = fontMetrics();
  return {widthFor(metrics.horizontalAdvance(QStringLiteral("…"))), metrics.height() + 2 * padY};
}

StatusChip::Parts StatusChip::parts() const {
  const QRect inner = rect().adjusted(padX, padY, -padX, -padY);
  Parts out;
  int x = inner.left();
  const int middle = inner.center().y();
  if (icon_) {
    const int side = iconSide();
    out.icon = QRect(x, middle - side / 2, side, side);
    x += side + gap;
  }
  // QRect::right() is left + width - 1, hence the + 1. In a chip 75 wide with a 12-pixel icon, the
  // inner right is 69, the chevron starts at 63 and the title gets 63 - 3 - 20 = 40 pixels.
  const int chevronX = inner.right() + 1 - chevronSide;
  out.title = QRect(x, inner.top(), std::max(0, chevronX - gap - x), inner.height());
  out.chevron = QRect(chevronX, middle - chevronSide / 2, chevronSide, chevronSide);
  return out;
}

QString StatusChip::shownTitle() const {
  return fontMetrics().elidedText(title_, Qt::ElideRight, parts().title.width());
}

void StatusChip::paintEvent(QPaintEvent*) {
  const Appearance& look = *view_.appearance;
  QPainter painter(this);
  const qreal scale = devicePixelRatioF();
  ChipBackdrop{.radius = radius, .fill = look.resolve(hover_ ? QuvColors::chipHover : QuvColors::chip)}.draw(
      painter, rect(), scale);
  painter.setRenderHint(QPainter::Antialiasing);

  const QColor ink = look.resolve(tint_);
  const Parts at = parts();
  // The key holds the resolved ink, not the tint pair, so a scheme change rebuilds the glyphs
  // although the tint is the same. Anything new that alters a glyph has to join the key, or the
  // old pixmap stays.
  const QString key = QString::fromStdString(icon_.value_or("")) + QLatin1Char(' ') + ink.name(QColor::HexArgb) +
                      QLatin1Char(' ') + QString::number(at.icon.width()) + QLatin1Char(' ') + QString::number(scale);
  if (key != glyphKey_) {
    glyphKey_ = key;
    iconGlyph_ = icon_ ? view_.icons->pixmap(*icon_, at.icon.size(), ink, scale) : QPixmap();
    QColor faint = ink;
    faint.setAlphaF(ink.alphaF() * 0.7);
    chevronGlyph_ = view_.icons->pixmap("chevron.right", at.chevron.size(), faint, scale);
  }
  if (icon_) painter.drawPixmap(at.icon, iconGlyph_);
  painter.setPen(ink);
  painter.drawText(at.title, Qt::AlignLeft | Qt::AlignVCenter, shownTitle());
  painter.drawPixmap(at.chevron, chevronGlyph_);
}

void StatusChip::enterEvent(QEnterEvent* event) {
  hover_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void StatusChip::leaveEvent(QEvent* event) {
  hover_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void StatusChip::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  // Both size hints and the icon's side are measured in the font, so the layout has to ask again.
  if (event->type() == QEvent::FontChange) updateGeometry();
}

GoalStatusChip::GoalStatusChip(const ViewEnv& view, MainTimers& timers, QWidget* parent)
    : StatusChip(view, parent), timers_(timers) {
  setObjectName(QStringLiteral("goalChip"));
  // Starts hidden because the status bar takes a chip that is not hidden as one to place in its
  // row.
  setVisible(false);
}

void GoalStatusChip::evaluate(std::optional<goals::GoalSnapshot> snap, std::optional<WallTime> runStart) {
  snap_ = std::move(snap);
  runStart_ = runStart;
  // The old timer ends whatever the new state is. A new one starts only if run start, snapshot,
  // record and active status are all there; otherwise the chip is drawn once and stays as it is
  // until the next evaluation.
  timer_.stop();
  const bool live = runStart_ && snap_ && snap_->record && snap_->record->status == goals::GoalStatus::active;
  if (live) {
    timer_ = timers_.every(std::chrono::seconds(1), this, [this] { draw(timers_.clock().now()); });
  }
  draw(timers_.clock().now());
}

std::optional<std::string> GoalStatusChip::chip(WallTime now) const {
  return goal_text::badge(snap_ ? &*snap_ : nullptr, now, runStart_);
}

void GoalStatusChip::draw(WallTime now) {
  const std::optional<std::string> title = chip(now);
  // Without a title the last content is kept and the chip is only hidden.
  if (title) set(QString::fromStdString(*title), std::nullopt, q(status_bar_texts::openGoal), QuvColors::secondary);
  setVisible(title.has_value());
}

}  // namespace quv::app
