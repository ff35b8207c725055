/*
 * Draws one of the sheets for providers, keys and model rows over a model whose settings name
 * three models. The constructor starts a local HTTP server, writes settings that point two of the
 * models at it, and makes the model through modelWithAccount. It then opens the sheet for the
 * given state and drives it through its own fields and actions, so that the picture shows the
 * sheet's real answer.
 */
#include "model_sheets_window.h"

#include <QtWidgets/QVBoxLayout>

#include "app/model/account/account_models.h"
#include "app/model/app_model.h"
#include "app/model/mcp/mcp_model.h"
#include "app/settings/add_provider_sheet.h"
#include "app/settings/model_row_sheet.h"
#include "app/settings/provider_key_sheets.h"
#include "engine/base/files.h"
#include "support/app/event_loop.h"
#include "support/fake_model_lists.h"
#include "support/http_server.h"

namespace quv::scenarios {

using State = ModelSheetsWindow::State;

// Makes a model with the account topic and, if asked, the MCP topic. account is an out value that
// points at the topic handed to the returned model, so it must not be used after that model is
// gone.
std::unique_ptr<app::AppModel> modelWithAccount(test::TestEnv& t, app::AccountModels*& account, bool mcp) {
  auto model = std::make_unique<app::AppModel>(t.env, [&](app::AppModel& m) {
    app::ModelTopics topics;
    auto made = std::make_unique<app::AccountModels>(m);
    account = made.get();
    topics.account = std::move(made);
    if (mcp) topics.mcp = std::make_unique<app::MCPModels>(m);
    return topics;
  });
  // The list is rebuilt only after the keys are reported ready, so that it is made with them.
  test::pumpUntil([&] { return *account->keysReady; });
  account->rebuildModels(false);
  return model;
}

ModelSheetsWindow::ModelSheetsWindow(Context& context, State state, QWidget* parent)
    : QWidget(parent), endpoint_(std::make_unique<test::HTTPServer>()) {
  test::TestEnv& t = context.model;
  t.env.paths.managedSettings = t.home.path() / "etc" / "managed-settings.json";
  // The settings text needs this address, which is why endpoint_ is made in the initialiser list.
  const std::string gateway = endpoint_->url("/v1");
  (void)files::writeAtomically(t.env.paths.dataRoot / "settings.json", R"json({"models": [
    {"id": "qwen3-coder", "provider": "openai", "base_url": ")json" + gateway + R"json(", "env_key": "MY_KEY"},
    {"id": "gpt-oss-120b", "provider": "openai", "base_url": ")json" + gateway + R"json(", "env_key": "MY_KEY"},
    {"id": "qwen3:32b", "provider": "ollama", "context_window": 32768, "vision": false,
     "pricing": {"in": 0.25, "out": 1}}
  ]})json");

  app::AccountModels* account = nullptr;
  model_ = modelWithAccount(t, account);
  const std::vector<ProviderGroup> groups = ProviderGroup::groups(*account->userRows);

  app::ModelSheet* sheet = nullptr;
  switch (state) {
    case State::addProviderListed:
    case State::addProviderError: {
      const bool listed = state == State::addProviderListed;
      // The answer must be in place before check() asks for it. The listed state gets 200 with
      // three models, two already in the settings and glm-4.6 new; the error state gets 401.
      endpoint_->respond(listed ? test::Response::json(200, test::fake_lists::openAIModels(
                                                                {{"qwen3-coder", ""}, {"gpt-oss-120b", ""}, {"glm-4.6", ""}}))
                                : test::Response::json(401, R"({"error":{"message":"Invalid API key"}})"));
      auto* add = new app::AddProviderSheet(*model_, context.view);
      add->kindPicker()->setCurrentIndex(2);
      add->urlField()->setText(QString::fromStdString(gateway));
      add->keyField()->setText(QStringLiteral("sk-scenario"));
      add->check();
      // The check goes on after check() returns; drawing earlier would show it still in progress.
      test::pumpUntil([&] { return !add->checking(); });
      sheet = add;
      break;
    }
    case State::addProviderKnownKey: {
      (void)account->providerKeys().store("sk-scenario", gateway);
      // The key was stored for this same address and the key field stays empty, so the sheet has
      // to find the known key by the address.
      auto* add = new app::AddProviderSheet(*model_, context.view);
      add->kindPicker()->setCurrentIndex(2);
      add->urlField()->setText(QString::fromStdString(gateway));
      sheet = add;
      break;
    }
    case State::modelRow: {
      auto* row = new app::ModelRowSheet(*model_, account->userRows->back(), context.view);
      // Not a whole number; save() is called on it so that the sheet is drawn with its response.
      row->windowField()->setText(QStringLiteral("32.5"));
      row->save();
      sheet = row;
      break;
    }
    case State::providerKey: {
      (void)account->providerKeys().store("sk-scenario", groups.front().baseURL);
      auto* key = new app::ProviderKeySheet(*model_, groups.front(), context.view);
      // Saves with nothing typed while a key is already stored for the provider's address.
      key->save();
      sheet = key;
      break;
    }
    case State::keyVariable: {
      auto* variable = new app::KeyVariableSheet(*model_, groups.front(), context.view);
      // Lower case, unlike the MY_KEY in the settings; save() then makes the sheet respond to that
      // name.
      variable->nameField()->setText(QStringLiteral("my_key"));
      variable->save();
      sheet = variable;
      break;
    }
  }
  // Drawn inside this window rather than as a dialog of its own.
  sheet->setWindowFlags(Qt::Widget);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // The alignment keeps the sheet at its own size instead of stretching it over the window.
  column->addWidget(sheet, 0, Qt::AlignLeft | Qt::AlignTop);
  column->addStretch(1);
}

ModelSheetsWindow::~ModelSheetsWindow() = default;

}  // namespace quv::scenarios
