// The workflow menu sheet and the settings window's workflow page, each in a window of its own: the menu at its
// top level and with the setup level open; the page for a shown session's folder that is not set up, with the
// pack's digests switched on, over the pack the program carries.
#pragma once

#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

#include "scenario.h"

namespace quv::app {
class AppModel;
}  // namespace quv::app

namespace quv::scenarios {

class WorkflowViewsWindow final : public QWidget {
 public:
  enum class State { menu, menuSetup, settings };
  WorkflowViewsWindow(Context& context, State state, QWidget* parent = nullptr);
  ~WorkflowViewsWindow() override;

  static std::vector<Scenario> scenarios();

 private:
  std::unique_ptr<app::AppModel> model_;
};

}  // namespace quv::scenarios
