// The settings window's common tail of a development build, drawn at its full height so that the whole form
// shows: the three update rows, the support entry, the version with its build details, the licences open
// and the privacy link.
#pragma once

#include <QtWidgets/QWidget>

#include <memory>

#include "scenario.h"

namespace quv::app {
class AppModel;
}

namespace quv::scenarios {

class SettingsTailWindow final : public QWidget {
 public:
  explicit SettingsTailWindow(Context& context, QWidget* parent = nullptr);
  ~SettingsTailWindow() override;

  static Scenario scenario();

 private:
  std::unique_ptr<app::AppModel> model_;
};

}  // namespace quv::scenarios
