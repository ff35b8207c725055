// The sign-in sheet and the settings window's account card and details sheet, each in a window of its own over
// an app model with the real account topic in the scenario's temporary home, the state set as the account
// topic publishes it; the settings window's header over the sign-out row, asking or refused while a session
// runs.
#pragma once

#include <QtWidgets/QWidget>

#include <memory>

#include "scenario.h"

namespace quv::app {
class AppModel;
}  // namespace quv::app

namespace quv::scenarios {

class AccountWindow final : public QWidget {
 public:
  enum class State { signInStarting, signInCode, signInFailed, cardSignedOut, cardPending, cardSignedIn, details, signOutConfirm, signOutBlocked };
  AccountWindow(Context& context, State state, QWidget* parent = nullptr);
  ~AccountWindow() override;

 private:
  std::unique_ptr<app::AppModel> model_;
};

}  // namespace quv::scenarios
