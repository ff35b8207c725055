// The models page in a window of its own over an app model in the scenario's temporary home: signed out,
// under an organisation account, and under a personal account with provider groups (keys from a variable,
// the keyring and none), a problem in the file, the selected session's model and the account's models.
#pragma once

#include <QtWidgets/QWidget>

#include <memory>

#include "scenario.h"

namespace quv::app {
class AppModel;
}

namespace quv::scenarios {

class ModelsPageWindow final : public QWidget {
 public:
  enum class State { signedOut, organisation, personal };
  ModelsPageWindow(Context& context, State state, QWidget* parent = nullptr);
  ~ModelsPageWindow() override;

 private:
  std::unique_ptr<app::AppModel> model_;
};

}  // namespace quv::scenarios
