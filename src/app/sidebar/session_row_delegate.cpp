/*
 * Paints the list's headers and session rows from the model's roles, with fonts, icons and colours
 * from the shared ViewEnv. layout() alone decides where the state icon, the close button and the
 * unread badge lie, and painting, clicks and tooltips all use it, so what is drawn and what reacts
 * stay together. Row heights come from sizeHint, which must count the same text lines that
 * paintRow draws; a line added to one needs its match in the other. Closing a session is only
 * signalled, with the session's id.
 */
#include "app/sidebar/session_row_delegate.h"

#include <QtGui/QHelpEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QToolTip>

#include "app/shell/session_state_icon.h"
#include "app/shell/spinner_clock.h"
#include "app/sidebar/session_list_model.h"
#include "app/sidebar/session_list_texts.h"
#include "app/style/quv_colors.h"
#include "core/workspace/open_sessions.h"

namespace quv::app {

namespace {

using Role = SessionListModel::Role;
using Kind = SessionListModel::Kind;

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

constexpr int kInsetX = 12;
constexpr int kInsetY = 3;
constexpr int kIconWidth = 18;
constexpr int kSpacing = 8;
constexpr int kLineSpacing = 2;
constexpr int kMinHeight = 56;
constexpr int kHeaderHeight = 26;

// An index without this role reads as 0, which is openHeader, so it is never taken for a session
// row.
Kind kindOf(const QModelIndex& index) { return static_cast<Kind>(index.data(Role::kindRole).toInt()); }

QString unreadTip(int count) {
  return qs(session_list_texts::unreadStart) + QString::number(count) + qs(session_list_texts::unreadEnd);
}

}  // namespace

SessionRowDelegate::SessionRowDelegate(ViewEnv& view, QObject* parent) : QStyledItemDelegate(parent), view_(view) {}

// Places the parts from the right edge inwards: the close button first, then the badge. A part
// that is not shown keeps its empty rectangle, which callers test with isEmpty().
SessionRowDelegate::Layout SessionRowDelegate::layout(const QStyleOptionViewItem& option,
                                                      const QModelIndex& index) const {
  Layout parts;
  const QRect r = option.rect;
  const QFontMetrics title(view_.fonts.font(TextStyle::body));
  const int side = title.height();
  parts.icon = QRectF(r.left() + kInsetX, r.top() + kInsetY + 1, side, side);
  // QRect::right() is left + width - 1, hence the + 1 where a left edge is worked out. For a row
  // 300 wide at x 0 and a side of 20, `right` is 287, the button covers 268 to 287 and the next
  // part ends at 264.
  int right = r.right() - kInsetX;
  const auto state = static_cast<RowState>(index.data(Role::stateRole).toInt());
  if (state != RowState::closed) {
    parts.close = QRect(right - side + 1, r.top() + kInsetY, side, side);
    right = parts.close.left() - 4;
  }
  if (const int unread = index.data(Role::unreadRole).toInt(); unread >= 1) {
    const QFontMetrics small(view_.fonts.font(TextStyle::caption2));
    const int width = small.horizontalAdvance(QString::number(unread)) + 10;
    const int height = small.height() + 2;
    // Centred on the title line: a badge 16 high beside a side of 20 starts 2 pixels lower than
    // the button. Without a close button the badge moves to the right edge.
    parts.badge = QRect(right - width + 1, r.top() + kInsetY + (side - height) / 2, width, height);
  }
  return parts;
}

const SessionRowDelegate::Heights& SessionRowDelegate::heights() const {
  // Measured once, since sizeHint runs for many rows; a changed font counts only after heights_ is
  // emptied.
  if (!heights_) {
    heights_ = Heights{QFontMetrics(view_.fonts.font(TextStyle::body)).height(),
                       QFontMetrics(view_.fonts.font(TextStyle::caption)).height(),
                       QFontMetrics(view_.fonts.font(TextStyle::caption2)).height()};
  }
  return *heights_;
}

QSize SessionRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (kindOf(index) != Kind::session) return QSize(option.rect.width(), kHeaderHeight);
  const Heights& h = heights();
  // With font heights of 20, 16 and 14 this gives 6 + 20 + 2 + 16 + 2 + 14 = 60, and a fork line
  // adds 16 to make 76. Smaller fonts of 16, 13 and 11 give 50, which the minimum raises to 56.
  int height = 2 * kInsetY + h.body + kLineSpacing + h.caption + kLineSpacing + h.caption2;
  const int small = kLineSpacing + h.caption2;
  if (index.data(Role::forkRole).isValid()) height += small;
  if (index.data(Role::inUseRole).toBool()) height += small;
  return QSize(option.rect.width(), std::max(height, kMinHeight));
}

void SessionRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The view uses the same painter for the other rows, so pen, font and transform must be put
  // back.
  painter->save();
  if (kindOf(index) == Kind::session) paintRow(*painter, option, index);
  else paintHeader(*painter, option, index);
  painter->restore();
}

void SessionRowDelegate::paintHeader(QPainter& painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
  const Appearance& look = *view_.appearance;
  const QRect r = option.rect.adjusted(kInsetX, 0, -kInsetX, 0);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(look.resolve(QuvColors::secondary));
  const QFont font = view_.fonts.font(TextStyle::subheadline, QFont::DemiBold);
  painter.setFont(font);
  int x = r.left();
  if (kindOf(index) == Kind::ageHeader) {
    const bool folded = index.data(Role::foldedRole).toBool();
    const QFont chevronFont = view_.fonts.font(TextStyle::caption2, QFont::DemiBold);
    const int side = QFontMetrics(chevronFont).height() - 2;
    const QPixmap chevron = view_.icons->pixmap("chevron.right", QSize(side, side), look.resolve(QuvColors::secondary),
                                                painter.device()->devicePixelRatioF());
    const QPointF centre(x + side / 2.0, r.center().y() + 0.5);
    painter.save();
    // Moving the origin to the icon's centre makes the rotation turn it in place; 90 degrees makes
    // the right-pointing chevron point down for an unfolded group. The inner restore undoes this
    // before the title is drawn.
    painter.translate(centre);
    if (!folded) painter.rotate(90);
    painter.drawPixmap(QPointF(-side / 2.0, -side / 2.0), chevron);
    painter.restore();
    x += side + 4;
  }
  const QString title = index.data(Qt::DisplayRole).toString();
  const QFontMetrics metrics(font);
  painter.drawText(QRect(x, r.top(), r.right() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft, title);
  // An unfolded group shows its rows, so the count appears only when folded, placed by the title's
  // measured width.
  if (kindOf(index) == Kind::ageHeader && index.data(Role::foldedRole).toBool()) {
    x += metrics.horizontalAdvance(title) + 4;
    painter.setPen(look.resolve(QuvColors::tertiary));
    painter.drawText(QRect(x, r.top(), r.right() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QString::number(index.data(Role::countRole).toInt()));
  }
}

void SessionRowDelegate::paintRow(QPainter& painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  const Appearance& look = *view_.appearance;
  const QRect r = option.rect;
  painter.setRenderHint(QPainter::Antialiasing);
  // Filled first so that the icon and texts lie on top of it.
  if (option.state & QStyle::State_Selected) {
    QColor fill = look.resolve(QuvColors::blue);
    fill.setAlphaF(0.18);
    QPainterPath path;
    path.addRoundedRect(QRectF(r.adjusted(4, 1, -4, -1)), 6, 6);
    painter.fillPath(path, fill);
  }
  const Layout parts = layout(option, index);
  const auto state = static_cast<RowState>(index.data(Role::stateRole).toInt());
  // The spinner's step is read while painting, so the icon moves on only when the row is painted
  // again.
  paintSessionStateIcon(painter, parts.icon, state, look.scheme(), *view_.icons, SpinnerClock::shared().step());

  const qreal scale = painter.device()->devicePixelRatioF();
  const int textLeft = r.left() + kInsetX + kIconWidth + kSpacing;
  int right = r.right() - kInsetX;
  // The badge lies left of the close button, so it sets the title's limit when both are there.
  // Only the title is shortened for them; the lines below run to the full inset.
  if (!parts.badge.isEmpty()) right = parts.badge.left() - 4;
  else if (!parts.close.isEmpty()) right = parts.close.left() - 4;
  int y = r.top() + kInsetY;

  // Draws one line at `y` and moves `y` below it, so the order of the calls is the order on
  // screen. With a title 20 high, the first line starts at the row's top + 3 and the second at top
  // + 25. A symbol pushes the text right by its side + 4, and text that does not fit before
  // `limit` is elided.
  auto line = [&](TextStyle style, const ColorPair& colour, const QString& text, int limit,
                  std::string_view symbol = {}) {
    const QFont font = view_.fonts.font(style);
    const QFontMetrics metrics(font);
    int x = textLeft;
    if (!symbol.empty()) {
      const int side = metrics.ascent();
      painter.drawPixmap(QPointF(x, y + (metrics.height() - side) / 2.0),
                         view_.icons->pixmap(symbol, QSize(side, side), look.resolve(colour), scale));
      x += side + 4;
    }
    painter.setFont(font);
    painter.setPen(look.resolve(colour));
    painter.drawText(QRect(x, y, limit - x, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(text, Qt::ElideRight, limit - x));
    y += metrics.height() + kLineSpacing;
  };

  // The title of a closed session is drawn in the weaker colour.
  line(TextStyle::body, state == RowState::closed ? QuvColors::secondary : QuvColors::ink,
       index.data(Qt::DisplayRole).toString(), right);
  line(TextStyle::caption, QuvColors::secondary, index.data(Role::folderRole).toString(), r.right() - kInsetX,
       "folder");
  line(TextStyle::caption2, QuvColors::tertiary, index.data(Role::timeRole).toString(), r.right() - kInsetX);
  if (const QVariant fork = index.data(Role::forkRole); fork.isValid()) {
    line(TextStyle::caption2, QuvColors::secondary, fork.toString(), r.right() - kInsetX, "arrow.triangle.branch");
  }
  if (index.data(Role::inUseRole).toBool()) {
    line(TextStyle::caption2, QuvColors::amber, qs(session_list_texts::inUse), r.right() - kInsetX, "lock");
  }

  if (!parts.badge.isEmpty()) {
    QColor fill = look.resolve(QuvColors::blue);
    fill.setAlphaF(0.2);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(parts.badge), parts.badge.height() / 2.0, parts.badge.height() / 2.0);
    painter.fillPath(capsule, fill);
    painter.setFont(view_.fonts.font(TextStyle::caption2));
    painter.setPen(look.resolve(QuvColors::ink));
    painter.drawText(parts.badge, Qt::AlignCenter, QString::number(index.data(Role::unreadRole).toInt()));
  }
  if (!parts.close.isEmpty()) {
    QColor colour = look.resolve(QuvColors::secondary);
    // Dimmed in the same states in which editorEvent takes the click without signalling.
    if (state == RowState::running || state == RowState::waiting) colour.setAlphaF(0.35);
    const int side = QFontMetrics(view_.fonts.font(TextStyle::caption)).ascent();
    // The cross is smaller than the button: only the drawing shrinks, while clicks still count in
    // all of parts.close.
    const QRect glyph(parts.close.center() - QPoint(side / 2, side / 2), QSize(side, side));
    painter.drawPixmap(glyph, view_.icons->pixmap("xmark", glyph.size(), colour, scale));
  }
}

bool SessionRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
  if (event->type() == QEvent::MouseButtonRelease && kindOf(index) == Kind::session) {
    // The cast is valid only because the event type was checked above.
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const Layout parts = layout(option, index);
    const auto state = static_cast<RowState>(index.data(Role::stateRole).toInt());
    if (mouse->button() == Qt::LeftButton && parts.close.contains(mouse->position().toPoint())) {
      // A running session's button is disabled.
      if (state == RowState::open) emit closeClicked(index.data(Role::idRole).toString());
      // A release on a dimmed button is consumed too, so it does not go on to the base class.
      // Closed rows never get here, as their empty rectangle contains no point.
      return true;
    }
  }
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}

QString SessionRowDelegate::toolTipAt(const QStyleOptionViewItem& option, const QModelIndex& index,
                                      QPoint point) const {
  // Headers take their tip from the model, which gives none for the open section.
  if (kindOf(index) != Kind::session) return index.data(Qt::ToolTipRole).toString();
  const Layout parts = layout(option, index);
  const auto state = static_cast<RowState>(index.data(Role::stateRole).toInt());
  // The icon's area is 4 pixels larger to the right and below, so it is easier to hit.
  if (parts.icon.adjusted(0, 0, 4, 4).contains(point)) {
    return qs(state == RowState::closed ? open_sessions::closedHelp : open_sessions::openHelp);
  }
  if (parts.badge.contains(point)) return unreadTip(index.data(Role::unreadRole).toInt());
  if (parts.close.contains(point)) return qs(session_list_texts::close);
  return {};
}

bool SessionRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
  if (event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
  const QString tip = toolTipAt(option, index, event->pos());
  // Hides a tip left over from another part of the same row. Returning true in both cases keeps
  // the base class from showing a tip of its own.
  if (tip.isEmpty()) QToolTip::hideText();
  else QToolTip::showText(event->globalPos(), tip, view);
  return true;
}

}  // namespace quv::app
