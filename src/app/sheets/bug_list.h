// The table of the bug-report sheet: the user's reports as rows (title, kind, product, status badge,
// attachments, time) over a small item model, and the delegate that paints a report's status as a coloured
// badge. Board texts are shown as one line of plain text.
#pragma once

#include <QtCore/QAbstractTableModel>
#include <QtWidgets/QStyledItemDelegate>

#include <string>
#include <string_view>
#include <vector>

#include "app/platform/view_env.h"
#include "app/style/quv_colors.h"
#include "engine/base/clock.h"
#include "engine/dispatch/bug_tools.h"

namespace quv::app {

// The colour of a report's status: amber while open or taken, green once closed, the secondary colour for
// anything else (compared exactly, case included).
ColorPair bugStatusColour(std::string_view status);

class BugListModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { title, kind, product, status, attachments, time, columns };
  static constexpr int widths[columns] = {0, 52, 90, 70, 40, 110};
  // The raw status of a row's report, for the badge.
  static constexpr int statusRole = Qt::UserRole + 1;

  explicit BugListModel(const ViewEnv& view, QObject* parent = nullptr) : QAbstractTableModel(parent), view_(view) {}

  // `now` and `timeZone` (an IANA id) decide how the times read.
  void setItems(std::vector<BugItem> items, WallTime now, std::string timeZone);
  const std::vector<BugItem>& items() const { return items_; }
  // The row of the report with that id; -1 when none has it.
  int rowOf(std::string_view id) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::string cell(const BugItem& item, int column) const;

  const ViewEnv& view_;
  std::vector<BugItem> items_;
  WallTime now_;
  std::string timeZone_;
};

// Paints the status column: the status's label in its colour on a capsule of that colour at 15 % opacity.
class BugStatusDelegate final : public QStyledItemDelegate {
  Q_OBJECT
 public:
  BugStatusDelegate(const ViewEnv& view, QObject* parent = nullptr) : QStyledItemDelegate(parent), view_(view) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  const ViewEnv& view_;
};

}  // namespace quv::app
