/*
 * Writes an account state into an app model and then builds the widget that draws it. The
 * constructor fills the test environment, has modelWithAccount make the model and hand back its
 * account part, sets the fields the chosen state needs, and lays the widget out in this window.
 * The signed-in card, the details sheet and both sign-out states share the signIn lambda, so they
 * show the same person and models. No server takes part: each state is set directly, not reached
 * by signing in.
 */
#include "account_window.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QVBoxLayout>

#include <chrono>

#include "app/model/account/account_models.h"
#include "app/model/app_model.h"
#include "app/settings/account_card_view.h"
#include "app/settings/account_details_sheet.h"
#include "app/settings/settings_header.h"
#include "app/settings/settings_logout_row.h"
#include "app/model/sessions/state/session_run.h"
#include "app/model/sessions/state/sessions_runs.h"
#include "app/sheets/sign_in_sheet.h"
#include "engine/net/http_client.h"
#include "model_sheets_window.h"
#include "support/app/event_loop.h"

namespace quv::scenarios {
namespace {

// Each call makes a new account with an HTTP client of its own; the secrets and the clock are
// those of the test environment.
std::shared_ptr<QuvAccount> accountOf(test::TestEnv& t, const SignInServer& server) {
  return std::make_shared<QuvAccount>(server, t.env.secrets, "1.0",
                                      std::make_shared<CurlHTTPClient>(std::chrono::seconds(5)), "scenario", t.clock);
}

}  // namespace

AccountWindow::AccountWindow(Context& context, State state, QWidget* parent) : QWidget(parent) {
  test::TestEnv& t = context.model;
  // The path and the dictionary below are set before modelWithAccount is given the environment, so
  // the model is made with them in place.
  t.env.paths.managedSettings = t.home.path() / "etc" / "managed-settings.json";
  // The .test domain is reserved, so these hosts belong to no real server.
  t.env.info = InfoDictionary{{"QuvDesktopOIDCClientID", std::string("quv-desktop")},
                              {"QuvDesktopOrgOIDCIssuer", std::string("https://org-id.example.test")},
                              {"QuvDesktopOrgAPIURL", std::string("https://org-api.example.test")},
                              {"QuvDesktopPersonalOIDCIssuer", std::string("https://id.example.test")},
                              {"QuvDesktopPersonalAPIURL", std::string("https://api.example.test")}};
  // Set by modelWithAccount and dereferenced in every state except cardSignedOut.
  app::AccountModels* account = nullptr;
  model_ = modelWithAccount(t, account);
  const SignInServer personal{"personal", "개인", "https://id.example.test", "quv-desktop", "https://api.example.test",
                              std::nullopt};
  QuvSession session;
  session.user = "minjun@example.test";
  session.profile = QuvUserProfile{"minjun", "김민준", "minjun@example.test", "김", "민준"};
  session.defaultModel = "claude-sonnet-4-5";
  // Counted from the test clock, so the session has twenty hours left whatever the real date.
  session.expiresAt = t.clock->now() + std::chrono::hours(20);
  // Account, session and model list are set together; the session's default model is one of the
  // three ids listed, so keep the two in step.
  auto signIn = [&] {
    account->account = accountOf(t, personal);
    account->session = session;
    std::vector<QuvModel> models;
    for (const char* id : {"claude-sonnet-4-5", "gpt-5", "qwen3-coder"}) {
      QuvModel m;
      m.id = id;
      models.push_back(m);
    }
    account->modelList = models;
  };

  // Each case makes a widget without a parent; adding it to the column at the end gives it to this
  // window, which then deletes it. A new state needs a case of its own, or shown stays null and
  // the window is empty.
  QWidget* shown = nullptr;
  switch (state) {
    case State::signInStarting:
    case State::signInCode:
    case State::signInFailed: {
      // Just one of these three conditions holds, and its value is in the model before the sheet
      // is constructed.
      if (state == State::signInStarting) account->signIn = app::SignInState::starting("개인");
      if (state == State::signInCode) {
        // The longer address repeats the user code, so the two have to be changed together.
        account->signIn = app::SignInState::code(
            DeviceAuthorization{"device", "WDJB-MJHT",
                                "https://id.example.test/realms/quv-personal/protocol/openid-connect/auth/device",
                                "https://id.example.test/realms/quv-personal/protocol/openid-connect/auth/device"
                                "?user_code=WDJB-MJHT",
                                600, 5},
            "개인");
      }
      if (state == State::signInFailed) {
        account->signIn = app::SignInState::failed("서버에 연결하지 못했습니다. 연결되면 자동으로 다시 시도합니다.");
      }
      shown = new app::SignInSheet(*model_, context.view);
      break;
    }
    case State::cardSignedOut: shown = new app::AccountCardView(*model_, context.view); break;
    case State::cardPending:
      // Only the pending account is set; account and session stay as modelWithAccount left them.
      account->pendingAccount = accountOf(t, personal);
      shown = new app::AccountCardView(*model_, context.view);
      break;
    case State::cardSignedIn:
      signIn();
      shown = new app::AccountCardView(*model_, context.view);
      break;
    case State::details:
      signIn();
      shown = new app::AccountDetailsSheet(*model_, context.view);
      break;
    case State::signOutConfirm:
    case State::signOutBlocked: {
      signIn();
      if (state == State::signOutBlocked) {
        // An entry in the runs map is what stands for a running session. ask() is not called in
        // this state, so the row has only the model to show the refusal from.
        auto run = std::make_shared<app::SessionRun>("s1", t.clock->now());
        model_->state().runs.modify([&](auto& runs) { runs["s1"] = run; });
      }
      shown = new QWidget;
      auto* frame = new QVBoxLayout(shown);
      frame->setContentsMargins(0, 0, 0, 0);
      frame->addWidget(new app::SettingsHeader(*model_, context.view));
      frame->addStretch(1);
      auto* row = new app::SettingsLogoutRow(*model_, context.view);
      frame->addWidget(row);
      if (state == State::signOutConfirm) {
        row->ask();
        // Drawn inside this window rather than as a dialog of its own.
        row->confirmation()->setWindowFlags(Qt::Widget);
        // Index 1 lies between the header and the stretch: the order becomes header, question,
        // stretch, row, which keeps the row at the bottom.
        frame->insertWidget(1, row->confirmation(), 0, Qt::AlignHCenter);
      }
      break;
    }
  }
  // Drawn inside this window rather than as a dialog of its own.
  if (qobject_cast<QDialog*>(shown) != nullptr) shown->setWindowFlags(Qt::Widget);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(shown, 0, Qt::AlignTop);
  column->addStretch(1);
  // Lets queued events and layout work run before the window is used.
  test::pumpTurns(2);
}

// Defaulted here, where AppModel is complete; the header only declares it, and unique_ptr could
// not delete it there.
AccountWindow::~AccountWindow() = default;

}  // namespace quv::scenarios
