// The program's own window set-up in the test process: the real topics and every view factory of the program
// over a temporary home, with the sign-in server given as a development build takes one (the QUV_DESKTOP_*
// variables) over the TLS sign-in fake and the fake account service. The updater checks nothing and the quit
// paths end nothing; the browser module is looked for where the test runs, so its pane stays empty.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include "app/model/account_rig.h"
#include "app/panes/browser_module.h"
#include "app/panes/terminal_store.h"
#include "app/program/program_views.h"
#include "app/settings/settings_window.h"
#include "app/shell/quv_app.h"
#include "app/sidebar/confirmer.h"
#include "core/workspace/workspace.h"
#include "support/app/recording_notifier.h"

namespace quv::test {

class QuietUpdater final : public app::AppUpdater {
 public:
  using AppUpdater::AppUpdater;
  void startupCheck(const LoadedSettings&, const std::optional<std::string>&, bool) override {}
  void installOnQuit(const LoadedSettings&) override {}
  void relaunch(const std::filesystem::path&, const std::filesystem::path&) override {}
};

struct ProgramWindow : app::AccountRig {
  static constexpr std::string_view devVersion = "1.4.0-dev.3";

  // `withServer`: the personal sign-in server is configured; `restored`: its sign-in is stored and saved, so
  // the launch restores it.
  explicit ProgramWindow(bool withServer = true, bool restored = false, app::ColorScheme scheme = app::ColorScheme::light) {
    view = app::ViewEnv::fixed(scheme, std::make_unique<RecordingNotifier>());
    t->env.info = InfoDictionary{{std::string(BuildSettings::versionKey), std::string(devVersion)}};
    if (withServer) {
      t->env.environment = {{"QUV_DESKTOP_OIDC_CLIENT_ID", std::string(app::clientID)},
                            {"QUV_DESKTOP_PERSONAL_OIDC_ISSUER", oidc.issuer()},
                            {"QUV_DESKTOP_PERSONAL_API_URL", service.apiURL()}};
    } else {
      t->env.environment = {};
    }
    if (restored) {
      storeSignIn("personal");
      saveServer("personal");
    }
  }
  ~ProgramWindow() {
    if (app) (void)pumpUntil([&] { return *accountTopic().keysReady; });
    app.reset();
    app::SettingsWindow::reset();
    pumpTurns(3);
    app::TerminalStore::reset();
  }

  // Makes the app as the program does and shows its window.
  app::QuvApp& start() {
    app::TerminalStoreSetup terminals;
    terminals.preferences = t->env.preferences.get();
    terminals.timers = t->env.timers.get();
    terminals.home = t->home.path().string();
    app::TerminalStore::reset(std::make_unique<app::TerminalStore>(std::move(terminals)));
    t->env.terminals = app::TerminalStore::panes();
    browsers = std::make_unique<app::BrowserLoader>(t->home.path() / "no-browser-module",
                                                    app::BrowserPageSetup{.opener = t->env.opener.get(),
                                                                          .timers = t->env.timers.get()});
    const app::ProgramViewParts parts{.view = view.get(),
                                      .preferences = t->env.preferences.get(),
                                      .confirmer = &confirmer,
                                      .browsers = browsers.get(),
                                      .app = [this] { return app.get(); }};
    app::ViewFactories factories = app::programViews(parts);
    std::unique_ptr<app::AppUpdater> updater =
        makeUpdater ? makeUpdater(t->env) : std::make_unique<QuietUpdater>(t->env.paths.dataRoot);
    app = std::make_unique<app::QuvApp>(app::QuvApp::Parts{
        .env = &t->env,
        .view = view.get(),
        .topics = app::programTopics(),
        .updater = std::move(updater),
        .exits = app::QuitController::Exits{.shutdownWrappers = [] {},
                                            .killChildren = [] {},
                                            .stopRuns = [] {},
                                            .exit = [](int) {},
                                            .exitSignalled = [](int) {}},
        .prompter = nullptr,
        .launched = "/opt/quv/current/bin/quv",
        .factories = placeholderFactories ? std::nullopt : std::optional(std::move(factories)),
        .bugSheet = placeholderFactories ? app::SettingsFrame::BugSheetOpener() : app::programBugSheet(parts),
    });
    topic = &dynamic_cast<app::AccountModels&>(*app->model().topics().account);
    app->window().resize(1200, 800);
    app->showWindow();
    pumpTurns(3);
    return *app;
  }

  app::AppModel& m() { return app->model(); }
  app::AccountModels& accountTopic() { return *topic; }
  bool signedIn() { return *accountTopic().account != nullptr && accountTopic().session->has_value(); }

  // A new session in the folder `folder` of the home (made), in `mode`, opened and shown; its id.
  std::string openNewSession(const std::string& folder = "project", PermissionMode mode = PermissionMode::defaultMode) {
    return openStoredSession({}, folder, mode);
  }
  // The same, its log holding `events` before it is opened.
  std::string openStoredSession(const std::vector<SessionEvent>& events, const std::string& folder = "project",
                                PermissionMode mode = PermissionMode::defaultMode) {
    const auto path = t->home.path() / folder;
    std::filesystem::create_directories(path);
    const Workspace workspace{SessionStore(t->env.paths.dataRoot)};
    const std::string id = workspace.newSession(path, "m1", mode)->id;
    for (const SessionEvent& event : events) EXPECT_TRUE(workspace.store().append(event, id));
    m().reloadSessions();
    m().openSession(id);
    EXPECT_TRUE(pumpUntil([&] { return !m().isOpening() && m().selectedMeta().has_value(); }));
    pumpTurns(3);
    return id;
  }
  // Types the line into the window's composer and sends it, as the user does.
  void send(const QString& line) {
    auto* input = app->window().findChild<QPlainTextEdit*>(QStringLiteral("messageInput"));
    ASSERT_NE(input, nullptr);
    input->setFocus();
    input->setPlainText(line);
    pumpTurns(2);
    auto* button = app->window().findChild<QPushButton*>(QStringLiteral("composerSend"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    button->click();
  }

  // The window gets the placeholders instead of the program's views.
  bool placeholderFactories = false;
  // The updater over the app's environment; nothing: one that checks, installs and relaunches nothing.
  std::function<std::unique_ptr<app::AppUpdater>(app::AppEnv&)> makeUpdater;
  std::unique_ptr<app::ViewEnv> view;
  app::DialogConfirmer confirmer;
  std::unique_ptr<app::BrowserLoader> browsers;
  std::unique_ptr<app::QuvApp> app;
};

// The names of the placeholders under `root`: each placeholder label's text (the slot it stands in). With
// `visibleOnly` only those shown now count.
inline std::vector<std::string> placeholdersUnder(const QWidget* root, bool visibleOnly) {
  std::vector<std::string> names;
  if (root == nullptr) return names;
  for (const QLabel* label : root->findChildren<QLabel*>(QStringLiteral("placeholderLabel"))) {
    if (visibleOnly && !label->isVisibleTo(root)) continue;
    names.push_back(label->text().toStdString());
  }
  return names;
}

}  // namespace quv::test
