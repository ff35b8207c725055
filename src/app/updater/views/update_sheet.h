// UpdateSheet: the window-modal sheet of updates, 460 px wide: the running version, what the updater is doing or
// found, the hint on the automatic checks, the link that moves the app to the other update line (with a known
// running version), the note on loop jobs a restart keeps, and the buttons: Close (Escape; not while an install
// runs), the check, and the install of the available version (Return) or of the prepared move's version. The
// window shows it while the updater's `showSheet` is set. Shown while no check has run yet, it starts one.
#pragma once

#include <QtWidgets/QDialog>
#include <qcoro/qcorotask.h>

#include "app/model/app_model.h"
#include "app/model/runtime/refresh_coalescer.h"
#include "app/platform/view_env.h"
#include "app/updater/app_updater.h"
#include "app/updater/views/update_state_rows.h"

class QLabel;
class QPushButton;

namespace quv::app {

class UpdateSheet : public QDialog {
  Q_OBJECT
 public:
  static constexpr int sheetWidth = 460;
  // What the loop note starts with, before the count phrase.
  static constexpr std::string_view loopNotePrefix = "다시 시작하면";

  UpdateSheet(AppModel& model, AppUpdater& updater, const ViewEnv& view, QWidget* parent = nullptr);

  QLabel* currentVersion() const { return current_; }
  UpdateStateRows* stateRows() const { return rows_; }
  QLabel* noticeHint() const { return noticeHint_; }
  // None when the running version is unknown.
  QPushButton* moveLink() const { return move_; }
  QLabel* loopNote() const { return loopNote_; }
  QPushButton* closeButton() const { return close_; }
  QPushButton* checkButton() const { return check_; }
  QPushButton* installButton() const { return install_; }
  QPushButton* installVersionButton() const { return installVersion_; }

  void refresh();
  // Refused while an install runs.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool busy() const { return updater_.state().is(AppUpdater::State::Kind::working); }

  AppModel& model_;
  AppUpdater& updater_;
  const ViewEnv& view_;
  RefreshCoalescer coalescer_;
  QLabel* current_ = nullptr;
  UpdateStateRows* rows_ = nullptr;
  QLabel* noticeHint_ = nullptr;
  QPushButton* move_ = nullptr;
  QLabel* loopNote_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* check_ = nullptr;
  QPushButton* install_ = nullptr;
  QPushButton* installVersion_ = nullptr;
};

}  // namespace quv::app
