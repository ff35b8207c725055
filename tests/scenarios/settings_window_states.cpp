/*
 * Builds the settings view over a model that is signed in without any network exchange. The
 * constructor fills the temporary home and the preferences first, then creates the model and the
 * account, and the view last, so that each step finds the data of the one before. The static
 * factory wraps this in a scenario of the view's own size.
 */
#include "settings_window_states.h"

#include <QtCore/QTimer>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <chrono>

#include "app/model/account/account_models.h"
#include "app/model/app_model.h"
#include "app/settings/general_settings.h"
#include "app/settings/settings_form.h"
#include "app/settings/settings_view.h"
#include "core/settings/settings_tab.h"
#include "engine/base/files.h"
#include "engine/net/http_client.h"
#include "model_sheets_window.h"

namespace quv::scenarios {

SettingsWindowStates::SettingsWindowStates(Context& context, State state, QWidget* parent) : QWidget(parent) {
  test::TestEnv& t = context.model;
  t.env.paths.managedSettings = t.home.path() / "etc" / "managed-settings.json";
  // Both write results below are discarded, so a missing folder would go unnoticed; the managed
  // file's folder is therefore made first.
  std::filesystem::create_directories(t.env.paths.managedSettings.parent_path());
  (void)files::writeAtomically(t.env.paths.managedSettings, R"({"remote": {"enabled": true}, "maxTurns": 40})", 0644);
  (void)files::writeAtomically(t.env.paths.dataRoot / "settings.json", R"json({"ui": {"thinking": true}, "models": [
    {"id": "qwen3-coder", "provider": "openai", "base_url": "https://gateway.example.test/v1", "context_window": 262144},
    {"id": "claude-proxy", "provider": "anthropic", "base_url": "https://proxy.example.test", "vision": true},
    {"id": "qwen3:32b", "provider": "ollama", "context_window": 32768}
  ]})json", 0600);
  // Whatever is neither general nor models falls through to usage, so a new state needs its own
  // branch here.
  const SettingsTab tab = state == State::general  ? SettingsTab::general
                          : state == State::models ? SettingsTab::models
                                                   : SettingsTab::usage;
  // The page is chosen through the stored last-open tab rather than a call on the view, so this
  // has to come before the view is built.
  t.env.preferences->setText(settings_tab::lastOpenKey, std::string(settings_tab::rawValue(tab)));

  app::AccountModels* account = nullptr;
  model_ = modelWithAccount(t, account, true);
  const SignInServer personal{"personal", "개인", "https://id.example.test", "quv-desktop", "https://api.example.test",
                              std::nullopt};
  // Secrets and clock come from the test environment, so the account shares them with the model.
  account->account = std::make_shared<QuvAccount>(personal, t.env.secrets, "1.0",
                                                  std::make_shared<CurlHTTPClient>(std::chrono::seconds(5)),
                                                  "scenario", t.clock);
  QuvSession session;
  session.user = "minjun@example.test";
  session.profile = QuvUserProfile{"minjun", "김민준", "minjun@example.test", "김", "민준"};
  // Assigning the session directly stands for a completed sign-in.
  account->session = session;

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* view = new app::SettingsView(*model_, context.view, *t.env.preferences, {});
  column->addWidget(view);
  if (state == State::general) {
    // Down to the remote section, whose switch the managed file locks, once the page is laid out.
    auto* page = qobject_cast<app::GeneralSettings*>(view->page(SettingsTab::general));
    // The page is the timer's context object: if it is destroyed first, the callback never runs
    // with a dangling pointer.
    QTimer::singleShot(0, page, [page] {
      if (auto* scroll = page->findChild<QScrollArea*>()) scroll->ensureWidgetVisible(page->remoteFooter());
    });
  }
}

// Defined here because the header only forward-declares AppModel, and unique_ptr needs the
// complete type to delete it.
SettingsWindowStates::~SettingsWindowStates() = default;

Scenario SettingsWindowStates::scenario(const char* name, const char* about, State state) {
  return {name, about, QSize(app::SettingsView::width, app::SettingsView::height),
          [state](Context& context) -> std::unique_ptr<QWidget> {
            // The state is captured by value, since the factory runs after scenario() has
            // returned.
            return std::make_unique<SettingsWindowStates>(context, state);
          }};
}

}  // namespace quv::scenarios
