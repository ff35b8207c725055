/*
 * Builds the models page over rows and account state made by hand. The constructor writes the
 * settings file first, has modelWithAccount make an app model from the environment, then changes
 * the account topic that call hands back: a stored key, an account, a selected session, the states
 * of the Claude and Codex wrappers. The page comes last, over that model. A zero-delay timer adds
 * the account's models once the event loop runs.
 */
#include "models_page_window.h"

#include <QtCore/QTimer>
#include <QtWidgets/QVBoxLayout>

#include <chrono>

#include "app/model/account/account_models.h"
#include "app/model/app_model.h"
#include "app/settings/models_settings.h"
#include "core/settings/quv_strings.h"
#include "core/workspace/workspace.h"
#include "engine/base/files.h"
#include "engine/net/http_client.h"
#include "model_sheets_window.h"

namespace quv::scenarios {

ModelsPageWindow::ModelsPageWindow(Context& context, State state, QWidget* parent) : QWidget(parent) {
  test::TestEnv& t = context.model;
  t.env.paths.managedSettings = t.home.path() / "etc" / "managed-settings.json";
  t.env.environment["TEAM_GATEWAY_KEY"] = "sk-scenario-env";
  (void)files::writeAtomically(t.env.paths.dataRoot / "settings.json", R"json({"models": [
    {"id": "qwen3-coder", "provider": "openai", "base_url": "https://gateway.example.test/v1",
     "env_key": "TEAM_GATEWAY_KEY", "context_window": 262144, "pricing": {"in": 0.4, "out": 1.6}},
    {"id": "gpt-oss-120b", "provider": "openai", "base_url": "https://gateway.example.test/v1", "vision": false},
    {"id": "claude-proxy", "provider": "anthropic", "base_url": "https://proxy.example.test",
     "context_window": 200000, "auto_compact_tokens": 160000, "vision": true, "pricing": {"in": 3, "out": 15}},
    {"id": "qwen3:32b", "provider": "ollama", "context_window": 32768},
    {"id": "qwen3-coder", "provider": "openai", "base_url": "https://elsewhere.example.test/v1"}
  ]})json");

  app::AccountModels* account = nullptr;
  // Made after the settings file is written, since modelWithAccount returns with the user's rows
  // already read; account is filled in by this call.
  model_ = modelWithAccount(t, account);
  (void)account->providerKeys().store("sk-scenario-stored", "https://proxy.example.test");
  if (state != State::signedOut) {
    const bool personal = state == State::personal;
    const SignInServer server{personal ? "personal" : "org", personal ? "개인" : "한빛 연구소",
                              "https://id.example.test", "quv-desktop", "https://api.example.test", std::nullopt};
    account->account = std::make_shared<QuvAccount>(server, t.env.secrets, "1.0",
                                                    std::make_shared<CurlHTTPClient>(std::chrono::seconds(5)),
                                                    "scenario", t.clock);
  }
  if (state == State::personal) {
    const auto folder = t.home.path() / "src" / "quv";
    std::filesystem::create_directories(folder);
    Workspace workspace{SessionStore(t.env.paths.dataRoot)};
    // The file lists qwen3-coder twice, at gateway.example.test and at elsewhere.example.test, so
    // the session's model id fits two rows.
    const SessionMeta meta = *workspace.newSession(folder, "qwen3-coder", PermissionMode::defaultMode);
    // The session was made through a separate Workspace, so the model rereads its list before the
    // id is selected.
    model_->reloadSessions();
    model_->setSelectedID(meta.id);
    // The Claude CLI found but not signed in, and Codex waiting for its Ollama server.
    account->claude = claude_wrapper_setup::State{"/usr/local/bin/claude", {},
                                                  std::string(claude_wrapper_setup::notLoggedIn)};
    account->ollamaWrappers.modify([](auto& states) {
      states["codex"] = ollama_wrapper_setup::State{
          "/usr/local/bin/codex", std::nullopt, {}, QuvStrings::t(ollama_wrapper_setup::unreachableKey)};
    });
  }

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* page = new app::ModelsSettings(*model_, context.view);
  column->addWidget(page);
  // After the page has been shown (which rereads the rows and rebuilds the list), as a refreshed account list
  // would leave it.
  if (state != State::signedOut) QTimer::singleShot(0, this, [account] {
    QuvModel fast = QuvModel::signIn("quv-fast", QuvEndpoint{}, 200000);
    fast.remote = "vendor/fast-2";
    fast.vision = true;
    account->staleModelsNotice = std::string("모델 목록을 새로 받지 못해 지난번 목록을 보여 줍니다.");
    // The list is copied, changed and assigned back whole; quv-fast ends up first and quv-deep
    // second, before what was there.
    std::vector<QuvModel> list = *account->modelList;
    list.insert(list.begin(), {fast, QuvModel::signIn("quv-deep", QuvEndpoint{}, 1000000)});
    account->modelList = std::move(list);
  });
}

// Defined here because deleting model_ needs the complete AppModel, which the header only
// declares.
ModelsPageWindow::~ModelsPageWindow() = default;

}  // namespace quv::scenarios
