// The sign-in card, the goal and persona sheets, the account details sheet with a broken organisation key
// file and the new workflow project sheet (its GitLab answers and reports scripted), each in a window of its own over an app model with the real account topic in the scenario's
// temporary home, the state set as the model publishes it.
#pragma once

#include <QtWidgets/QWidget>

#include <memory>

#include "scenario.h"

namespace quv::app {
class AppModel;
}  // namespace quv::app

namespace quv::scenarios {

class SheetsWindow final : public QWidget {
 public:
  enum class State {
    signInCard,
    signInCardNoRealm,
    goalRunning,
    personaRoles,
    orgKeyBroken,
    workflowNewForm,
    workflowNewWaiting,
    workflowNewDone,
  };
  SheetsWindow(Context& context, State state, QWidget* parent = nullptr);
  ~SheetsWindow() override;

  static std::vector<Scenario> scenarios();

 private:
  std::unique_ptr<app::AppModel> model_;
};

}  // namespace quv::scenarios
