// UpdateStateRows: the rows that say what the updater is doing or found, shared by the settings window's status
// and the update sheet: a spinner with the checking text (idle and checking) or the install's step (working),
// the up-to-date text, the available version with the install hint, the move's confirmation, or the failure in
// red, selectable; and, while a session runs, the note that no install can start now.
#pragma once

#include <QtWidgets/QWidget>

#include "app/platform/view_env.h"
#include "app/updater/app_updater.h"

class QLabel;

namespace quv::app {

class UpdateStateRows : public QWidget {
  Q_OBJECT
 public:
  // `noteOnMove` (the sheet): the running note shows, dimmed, for a prepared move too, not only for an available
  // version.
  UpdateStateRows(const ViewEnv& view, bool noteOnMove, QWidget* parent = nullptr);

  void follow(const AppUpdater::State& state, bool running);

  QWidget* spinnerRow() const { return spinnerRow_; }
  QLabel* spinnerText() const { return spinnerText_; }
  QLabel* text() const { return text_; }
  QLabel* hint() const { return hint_; }
  QLabel* runningNote() const { return runningNote_; }

 private:
  const ViewEnv& view_;
  const bool noteOnMove_;
  QWidget* spinnerRow_ = nullptr;
  QLabel* spinnerText_ = nullptr;
  QLabel* text_ = nullptr;
  QLabel* hint_ = nullptr;
  QLabel* runningNote_ = nullptr;
};

}  // namespace quv::app
