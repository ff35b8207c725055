// The layered settings page in a window of its own, over an app model in the scenario's temporary home: a
// session whose shared project file fixes one setting and whose personal project file holds no object (a
// problem line), an administrator's setting, user values, and the four file rows.
#pragma once

#include <QtWidgets/QScrollArea>

#include <memory>

#include "scenario.h"

namespace quv::app {
class AppModel;
}

namespace quv::scenarios {

class LayeredSettingsWindow final : public QScrollArea {
 public:
  explicit LayeredSettingsWindow(Context& context, QWidget* parent = nullptr);
  ~LayeredSettingsWindow() override;

  static Scenario scenario();

 private:
  std::unique_ptr<app::AppModel> model_;
};

}  // namespace quv::scenarios
