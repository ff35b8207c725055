// The models page's sheets, each in a window of its own over an app model in the scenario's temporary home:
// the add-provider sheet with a loopback endpoint's models listed or its refusal shown, or at an address whose
// key is stored (the registered addresses offered, the key field kept under its caption), the model row sheet of
// an Ollama row with a field that does not read, the provider key sheet of a group with a stored key, and the
// key-variable sheet refusing a lower-case name.
#pragma once

#include <QtWidgets/QWidget>

#include <memory>

#include "scenario.h"

namespace quv::app {
class AppModel;
class AccountModels;
}  // namespace quv::app

namespace quv::test {
class HTTPServer;
}

namespace quv::scenarios {

// An app model over the scenario's environment with the real account topic (and with `mcp` the real MCP
// servers' topic), once its key read has ended and with the user's rows read.
std::unique_ptr<app::AppModel> modelWithAccount(test::TestEnv& t, app::AccountModels*& account, bool mcp = false);

class ModelSheetsWindow final : public QWidget {
 public:
  enum class State { addProviderListed, addProviderError, addProviderKnownKey, modelRow, providerKey, keyVariable };
  ModelSheetsWindow(Context& context, State state, QWidget* parent = nullptr);
  ~ModelSheetsWindow() override;

 private:
  std::unique_ptr<test::HTTPServer> endpoint_;
  std::unique_ptr<app::AppModel> model_;
};

}  // namespace quv::scenarios
