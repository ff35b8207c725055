// UpdateStatus: the updater's rows in the settings window's update section: what it is doing or found, the note
// that no install starts while a session runs, and the buttons: the check (off while a check or an install
// runs) and, with a newer version available, the install (off while a session runs). Shown while no check has
// run yet (the updater is idle), it starts one.
#pragma once

#include <QtWidgets/QWidget>
#include <qcoro/qcorotask.h>

#include "app/model/app_model.h"
#include "app/model/runtime/refresh_coalescer.h"
#include "app/platform/view_env.h"
#include "app/updater/app_updater.h"
#include "app/updater/views/update_state_rows.h"

class QPushButton;

namespace quv::app {

class UpdateStatus : public QWidget {
  Q_OBJECT
 public:
  UpdateStatus(AppModel& model, AppUpdater& updater, const ViewEnv& view, QWidget* parent = nullptr);

  UpdateStateRows* stateRows() const { return rows_; }
  QPushButton* checkButton() const { return check_; }
  QPushButton* installButton() const { return install_; }

  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;

 private:

  AppModel& model_;
  AppUpdater& updater_;
  const ViewEnv& view_;
  RefreshCoalescer coalescer_;
  UpdateStateRows* rows_ = nullptr;
  QPushButton* check_ = nullptr;
  QPushButton* install_ = nullptr;
};

}  // namespace quv::app
