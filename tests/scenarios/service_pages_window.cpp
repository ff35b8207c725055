/*
 * Puts a settings file, an environment entry, stored keys and an account into the scenario's
 * temporary home, then builds one settings page over an app model on that home. The order matters:
 * the file and the environment come before modelWithAccount, the keys and the account need the
 * model it returns, and the page comes last, so that it starts from finished data.
 */
#include "service_pages_window.h"

#include <QtWidgets/QVBoxLayout>

#include <chrono>

#include "app/model/account/account_models.h"
#include "app/model/app_model.h"
#include "app/settings/usage_settings.h"
#include "app/settings/web_search_settings.h"
#include "engine/base/files.h"
#include "engine/net/http_client.h"
#include "model_sheets_window.h"
#include "support/app/event_loop.h"

namespace quv::scenarios {

using State = ServicePagesWindow::State;

namespace {

// The views point at string literals, so they outlive the call. A state without a case of its own
// would end at the last return and get an empty object.
std::string_view settingsFor(State state) {
  switch (state) {
    case State::webSearch: return R"({"web_search": {"provider": "brave", "max_per_session": 40}})";
    case State::webSearchRelay:
      return R"({"web_search": {"provider": "relay", "base_url": "https://search.example.test", "tool": ["searxng", "duckduckgo"]}})";
    case State::webSearchInvalid: return R"({"web_search": {"tool": [""]}})";
    case State::usagePersonal: return "{}";
    case State::usageLangfuse:
      return R"({"telemetry": {"enabled": true, "langfuse": {"host": "http://127.0.0.1:3000", "identity": "hash"}}})";
    // A boolean stands where the usageLangfuse case has an object, which makes the value
    // unreadable as telemetry settings.
    case State::usageInvalid: return R"({"telemetry": true})";
  }
  return "{}";
}

}  // namespace

ServicePagesWindow::ServicePagesWindow(Context& context, State state, QWidget* parent) : QWidget(parent) {
  test::TestEnv& t = context.model;
  t.env.paths.managedSettings = t.home.path() / "etc" / "managed-settings.json";
  (void)files::writeAtomically(t.env.paths.dataRoot / "settings.json", settingsFor(state));
  // The environment says 30 where the settings file says 40, so the page has two sources for the
  // same limit.
  if (state == State::webSearch) t.env.environment["QUV_WEB_SEARCH_MAX_PER_SESSION"] = "30";

  app::AccountModels* account = nullptr;
  model_ = modelWithAccount(t, account);
  if (state == State::webSearch) (void)account->webSearchKeys().store("bsa-scenario", "brave");
  if (state == State::usageLangfuse) {
    (void)model_->langfuseKeys().store("pk-lf-scenario", LangfuseKeys::Kind::publicKey);
    (void)model_->langfuseKeys().store("sk-lf-scenario", LangfuseKeys::Kind::secretKey);
  }
  if (state == State::usagePersonal || state == State::usageLangfuse) {
    const SignInServer server{"personal", "개인", "https://id.example.test", "quv-desktop", "https://api.example.test",
                              std::nullopt};
    // The account is set by hand, with no sign-in, and before the page is built.
    account->account = std::make_shared<QuvAccount>(server, t.env.secrets, "1.0",
                                                    std::make_shared<CurlHTTPClient>(std::chrono::seconds(5)),
                                                    "scenario", t.clock);
  }
  test::pumpTurns(2);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  const bool webSearch =
      state == State::webSearch || state == State::webSearchRelay || state == State::webSearchInvalid;
  // usageInvalid lands in the else branch with the two other usage states; a new web-search state
  // must be added to the flag above.
  if (webSearch) {
    column->addWidget(new app::WebSearchSettings(*model_, context.view));
  } else {
    column->addWidget(new app::UsageSettings(*model_, context.view));
  }
  test::pumpTurns(2);
}

// Defaulted here because the header only forward-declares AppModel, and unique_ptr needs the
// complete type to delete it.
ServicePagesWindow::~ServicePagesWindow() = default;

}  // namespace quv::scenarios
