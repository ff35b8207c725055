// The updater's views for the screenshots: the update sheet with a newer version while a session runs, with a
// prepared move to the development line and with a failed check, and the settings window's update section with
// the status rows of a found version. Over a release build 1.4.0 whose updater is put in each state.
#pragma once

#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

#include "scenario.h"

namespace quv::app {
class AppModel;
class AppUpdater;
}

namespace quv::scenarios {

class UpdateViewsWindow final : public QWidget {
 public:
  enum class State { sheetAvailableRunning, sheetMove, sheetFailed, settingsStatus };
  UpdateViewsWindow(Context& context, State state, QWidget* parent = nullptr);
  ~UpdateViewsWindow() override;

  static std::vector<Scenario> scenarios();

 private:
  std::unique_ptr<app::AppModel> model_;
  std::unique_ptr<app::AppUpdater> updater_;
};

}  // namespace quv::scenarios
