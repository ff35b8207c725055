// The settings window's content over an app model in the scenario's temporary home, signed in to a personal
// account: on the general page with remote control and the turn limit fixed by the managed file, on the
// models page with the user's provider groups, and on the usage page with its switches off and its number
// fields empty.
#pragma once

#include <QtWidgets/QWidget>

#include <memory>

#include "scenario.h"

namespace quv::app {
class AppModel;
}

namespace quv::scenarios {

class SettingsWindowStates final : public QWidget {
 public:
  enum class State { general, models, usage };
  SettingsWindowStates(Context& context, State state, QWidget* parent = nullptr);
  ~SettingsWindowStates() override;

  static Scenario scenario(const char* name, const char* about, State state);

 private:
  std::unique_ptr<app::AppModel> model_;
};

}  // namespace quv::scenarios
