// SettingsHeader: the settings window's top bar, 56 px high: the mark, the title and the running version, read
// from the information map the app model was built with.
#pragma once

#include <QtWidgets/QWidget>

#include "app/platform/view_env.h"

class QLabel;

namespace quv::app {

class AppModel;

class SettingsHeader : public QWidget {
  Q_OBJECT
 public:
  static constexpr int barHeight = 56;

  SettingsHeader(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr);
  QLabel* version() const { return version_; }

 private:
  QLabel* version_;
};

}  // namespace quv::app
