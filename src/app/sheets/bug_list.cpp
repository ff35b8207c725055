/*
 * Holds the user's reports as a flat, read-only table and draws the status cell as a badge.
 * setItems replaces the whole content, data() turns a report's fields into text through cell(),
 * and the delegate reads that text and the raw status back through the index, so it needs no
 * access to the reports. Both the model and the delegate take the status colour from
 * bugStatusColour. Each keeps a reference to the ViewEnv, which must outlive them.
 */
#include "app/sheets/bug_list.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>

#include "core/settings/feedback_kind.h"
#include "core/settings/quv_strings.h"
#include "core/status/bug_text.h"
#include "core/status/dispatch_text.h"

namespace quv::app {
namespace {

constexpr int badgePadX = 6;
constexpr int badgePadY = 1;

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

ColorPair bugStatusColour(std::string_view status) {
  if (status == "open" || status == "taken") return QuvColors::amber;
  if (status == "closed") return QuvColors::green;
  return QuvColors::secondary;
}

// The reset makes views drop their selection and their indexes, so a caller that wants to keep a
// row selected must remember the report's id and look it up again with rowOf. Times are worded
// against this `now` until the next call; they do not move on by themselves.
void BugListModel::setItems(std::vector<BugItem> items, WallTime now, std::string timeZone) {
  beginResetModel();
  items_ = std::move(items);
  now_ = now;
  timeZone_ = std::move(timeZone);
  endResetModel();
}

int BugListModel::rowOf(std::string_view id) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

// A valid parent means a view is asking for the children of a cell; a table has none, hence 0.
int BugListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

int BugListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Column::columns; }

std::string BugListModel::cell(const BugItem& item, int column) const {
  switch (column) {
    case Column::title: return dispatch_text::line(item.title);
    case Column::kind: return feedback_kind::label(feedback_kind::fromAPIKind(item.kind));
    case Column::product: return dispatch_text::line(item.product);
    case Column::status: return bug_text::status(item.status);
    case Column::attachments:
      if (item.imageCount < 1) return "\u2014";
      return QuvStrings::t("desktop.bug.imageCount", {{"n", std::to_string(item.imageCount)}});
    case Column::time: return dispatch_text::time(item.when(), now_, timeZone_);
    default: return {};
  }
}

QVariant BugListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(items_.size())) return {};
  const BugItem& item = items_[static_cast<std::size_t>(index.row())];
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole: return q(cell(item, column));
    // Only the title has a tooltip, with the same one-line text as the cell, for titles the column
    // cuts off.
    case Qt::ToolTipRole: return column == Column::title ? QVariant(q(cell(item, column))) : QVariant();
    // The untranslated status: the display text is a label, which bugStatusColour would not
    // recognise.
    case statusRole: return q(item.status);
    case Qt::ForegroundRole:
      if (column == Column::status) return view_.appearance->resolve(bugStatusColour(item.status));
      if (column == Column::kind || column == Column::attachments || column == Column::time) {
        return view_.appearance->resolve(QuvColors::secondary);
      }
      return {};
    default: return {};
  }
}

QVariant BugListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // In the order of the Column enum, as the section number is the index; a column added or moved
  // there needs the same change here.
  static constexpr std::string_view keys[Column::columns] = {
      "desktop.bug.col.title",  "desktop.bug.col.kind",        "desktop.mac.bug.colProduct",
      "desktop.bug.col.status", "desktop.bug.col.attachments", "desktop.mac.bug.colTime"};
  if (section < 0 || section >= Column::columns) return {};
  return q(QuvStrings::t(keys[section]));
}

void BugStatusDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The cell's background and selection only: the text is the badge's.
  QStyleOptionViewItem plain = option;
  initStyleOption(&plain, index);
  const QWidget* widget = option.widget;
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  // The option's widget may be null, so the application's style stands in for the widget's.
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &plain, painter, widget);
  const QString text = index.data(Qt::DisplayRole).toString();
  const QColor colour = view_.appearance->resolve(bugStatusColour(index.data(BugListModel::statusRole).toString().toStdString()));
  QFont font = view_.fonts.font(TextStyle::caption, QFont::Medium);
  const QFontMetrics metrics(font);
  const QSize size(metrics.horizontalAdvance(text) + 2 * badgePadX, metrics.height() + 2 * badgePadY);
  // A badge larger than its cell is cut down to the cell's size. For a text 30 wide and 12 high
  // the full size is 42 by 14.
  QRect badge(QPoint(0, 0), size.boundedTo(option.rect.size()));
  badge.moveCenter(option.rect.center());
  // moveCenter set both axes; this replaces the horizontal one, so the badge stays centred in
  // height but starts 2 pixels from the cell's left edge.
  badge.moveLeft(option.rect.left() + 2);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  QColor fill = colour;
  fill.setAlphaF(0.15);
  QPainterPath capsule;
  // A radius of half the height makes the ends full half circles: 7 for a badge 14 high.
  capsule.addRoundedRect(QRectF(badge), badge.height() / 2.0, badge.height() / 2.0);
  painter->fillPath(capsule, fill);
  painter->setFont(font);
  painter->setPen(colour);
  painter->drawText(badge, Qt::AlignCenter, text);
  painter->restore();
}

// Must measure with the font and padding that paint() uses, or the badge gets cut. The extra 4
// leaves 2 pixels on each side, matching the left inset in paint(): a text 30 by 12 asks for at
// least 46 by 18.
QSize BugStatusDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QFontMetrics metrics(view_.fonts.font(TextStyle::caption, QFont::Medium));
  const QSize base = QStyledItemDelegate::sizeHint(option, index);
  return {std::max(base.width(), metrics.horizontalAdvance(index.data().toString()) + 2 * badgePadX + 4),
          std::max(base.height(), metrics.height() + 2 * badgePadY + 4)};
}

}  // namespace quv::app
