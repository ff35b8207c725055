// GoalSheet: the window-modal sheet in which the user sets, replaces, pauses, resumes and clears the selected
// session's goal and watches its rows. It holds no goal logic: every action goes to the app model, and the
// rows, the buttons' states, the field's label and the primary button follow the model's snapshot once per
// turn in which it changed. While the session runs on an active goal one timer on the model's clock
// rebuilds the rows every second, so the active time grows; otherwise nothing ticks.
#pragma once

#include <QtWidgets/QDialog>

#include "app/model/app_model.h"
#include "app/model/runtime/main_timers.h"
#include "app/model/runtime/refresh_coalescer.h"
#include "app/platform/view_env.h"
#include "app/sheets/compact_sheet.h"
#include "core/status/goal_text.h"

class QGridLayout;
class QLabel;
class QPushButton;

namespace quv::app {

class GoalSheet : public QDialog {
  Q_OBJECT
 public:
  static constexpr int sheetWidth = 560;
  static constexpr int fieldMaxLines = 5;

  GoalSheet(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr);

  DirectiveField* field() const { return field_; }
  QLabel* fieldLabel() const { return fieldLabel_; }
  QLabel* noGoal() const { return noGoal_; }
  QLabel* runningNote() const { return runningNote_; }
  QPushButton* pauseButton() const { return pause_; }
  QPushButton* resumeButton() const { return resume_; }
  QPushButton* clearButton() const { return clear_; }
  QPushButton* closeButton() const { return close_; }
  QPushButton* primaryButton() const { return primary_; }
  // The rows as last shown, and whether the one-second timer runs.
  const std::vector<goal_text::Row>& rows() const { return rows_; }
  bool ticking() const { return ticker_.active(); }

  // Follows the model: the rows, the buttons and the timer.
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::optional<goals::GoalSnapshot> snapshot() const;
  std::optional<goals::GoalStatus> status() const;
  // The run start the rows count from: only while the session runs on an active goal.
  std::optional<WallTime> rowsRunStart() const;
  void showRows();
  void updatePrimary();
  void setGoal();

  AppModel& model_;
  const ViewEnv& view_;
  RefreshCoalescer coalescer_;
  MainTimer ticker_;
  std::vector<goal_text::Row> rows_;
  QWidget* rowsBox_ = nullptr;
  QGridLayout* grid_ = nullptr;
  QWidget* goalButtons_ = nullptr;
  QLabel* noGoal_ = nullptr;
  QLabel* fieldLabel_ = nullptr;
  DirectiveField* field_ = nullptr;
  QLabel* runningNote_ = nullptr;
  QPushButton* pause_ = nullptr;
  QPushButton* resume_ = nullptr;
  QPushButton* clear_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* primary_ = nullptr;
};

}  // namespace quv::app
