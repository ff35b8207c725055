// The permissions page's decision log: the selected session's one-line statistics, reloaded whenever the
// selection changes (a newer selection cancels the older load, whose answer is dropped), and on request the
// statistics of every stored session with the first 12 tools in a read-only table. A count over every session
// runs on in the model when the section goes; its answer is then dropped.
#pragma once

#include <QtCore/QAbstractTableModel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>
#include <qcoro/qcorotask.h>

#include <optional>
#include <string>
#include <vector>

#include "app/model/app_model.h"
#include "app/model/runtime/flow_gate.h"
#include "app/platform/view_env.h"
#include "app/settings/settings_form.h"
#include "core/settings/permission_stats.h"

namespace quv::app {

// The tool rows of a count: the tool's name, then its figures as one text.
class PermissionToolsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  void setRows(std::vector<PermissionStats::ToolRow> rows);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // "허용 N · 거절 N · 승인 N · 물음 거절 N"
  static QString figures(const PermissionStats::ToolRow& row);

 private:
  std::vector<PermissionStats::ToolRow> rows_;
};

class PermissionLogSection : public FormSection {
  Q_OBJECT
 public:
  PermissionLogSection(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr);

  const std::optional<PermissionStats>& mine() const { return mine_; }
  const std::optional<AppModel::AllPermissionStats>& all() const { return all_; }
  bool counting() const { return counting_; }

  // The "이 세션" row (hidden without a selection) and its value; the "모든 세션" row and the tool table
  // (hidden until a count ends); the count button.
  QWidget* mineRow() const { return mineRow_; }
  QLabel* mineValue() const { return mineValue_; }
  QWidget* allRow() const { return allRow_; }
  QLabel* allLabel() const { return allLabel_; }
  QLabel* allValue() const { return allValue_; }
  QTableView* tools() const { return tools_; }
  QPushButton* countButton() const { return count_; }

  // Starts a count over every session (the button).
  void countAll();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QCoro::Task<> loadMine();
  QCoro::Task<> runCount();
  void redraw();

  AppModel& model_;
  const ViewEnv& view_;
  std::optional<PermissionStats> mine_;
  std::optional<AppModel::AllPermissionStats> all_;
  bool counting_ = false;
  FlowGate mineLoad_;
  QWidget* mineRow_;
  QLabel* mineValue_;
  QWidget* allRow_;
  QLabel* allLabel_;
  QLabel* allValue_;
  PermissionToolsModel* toolRows_;
  QTableView* tools_;
  QPushButton* count_;
};

}  // namespace quv::app
