// The quv program: the desktop app, with its real topics and views. It has no command line of its own.
#include <QtWidgets/QApplication>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/chat/chat_view.h"
#include "app/composer/app_model_composer.h"
#include "app/composer/composer.h"
#include "app/dispatch/dispatch_sessions_sheet.h"
#include "app/dispatch/inbox_sheet.h"
#include "app/dispatch/workgroup_sheet.h"
#include "app/model/account_models.h"
#include "app/model/dispatch_model.h"
#include "app/model/local_bus_model.h"
#include "app/model/loops_model.h"
#include "app/model/mcp_model.h"
#include "app/model/remote_model.h"
#include "app/model/runtime/main_thread.h"
#include "app/platform/platform_env.h"
#include "app/panes/browser_pane.h"
#include "app/panes/browser_store.h"
#include "app/panes/terminal_pane.h"
#include "app/panes/web_offer_banner.h"
#include "app/panes/terminal_store.h"
#include "app/platform/view_env.h"
#include "app/settings/settings_window.h"
#include "app/sheets/compact_sheet.h"
#include "app/sheets/context_sheet.h"
#include "app/shell/quv_app.h"
#include "app/shell/shell_texts.h"
#include "app/shell/term_signals.h"
#include "app/sheets/sign_in_sheet.h"
#include "app/sidebar/session_list.h"
#include "app/style/quv_style.h"
#include "engine/proc/child_group.h"

namespace {

// The path the program was started by, links kept (the installed "current" link, not the version it points
// to), so that a relaunch starts whatever version the link names then.
std::filesystem::path launchedPath(const char* argv0) {
  const std::string_view name = argv0 != nullptr ? argv0 : "";
  std::error_code error;
  if (name.find('/') != std::string_view::npos) return std::filesystem::absolute(name, error);
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "";
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    const std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / name;
    if (access(candidate.c_str(), X_OK) == 0) return std::filesystem::absolute(candidate, error);
    if (colon == std::string_view::npos) break;
    folders.remove_prefix(colon + 1);
  }
  return std::filesystem::path(name);
}

}  // namespace

int main(int argc, char** argv) {
  quv::app::term_signals::install();
  const std::filesystem::path launched = launchedPath(argc > 0 ? argv[0] : nullptr);

  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // the browser pane's web engine asks for it
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("quv"));
  QApplication::setDesktopFileName(QString::fromUtf8(quv::app::shell_texts::desktopFileName.data()));
  quv::Timing::shared().setPost([](std::function<void()> work) { quv::app::postToMain(std::move(work)); });

  auto platform = quv::app::PlatformEnv::make();
  auto view = quv::app::ViewEnv::make();
  {
    quv::app::TerminalStoreSetup terminals = quv::app::TerminalStoreSetup::process();
    terminals.preferences = platform->env.preferences.get();
    terminals.timers = platform->env.timers.get();
    quv::app::TerminalStore::reset(std::make_unique<quv::app::TerminalStore>(std::move(terminals)));
    platform->env.terminals = quv::app::TerminalStore::panes();
  }
  {
    quv::app::BrowserPageSetup pages{.opener = platform->env.opener.get(), .timers = platform->env.timers.get(),
                                     .home = platform->env.home};
    quv::app::BrowserStore::reset(std::make_unique<quv::app::BrowserStore>(std::move(pages)));
    platform->env.browsers = quv::app::BrowserStore::pages();
  }
  quv::app::QuvStyle::install(*view->appearance);

  quv::app::ViewFactories factories = quv::app::ViewFactories::placeholders();
  quv::app::DialogConfirmer confirmer;
  factories.sessionList = [&view = *view, &confirmer](quv::app::AppModel& model) -> QWidget* {
    return new quv::app::SessionList(model, view, confirmer);
  };
  // The app is made after its factories; the views they make ask for it only once it exists.
  quv::app::QuvApp* made = nullptr;
  factories.chat = [&view = *view, &made, &platform](quv::app::AppModel& model) {
    quv::app::ChatViewSlots parts;
    parts.composer = [&view, &made, &platform](quv::app::AppModel& shown, quv::app::ChatDraft& draft) -> QWidget* {
      quv::app::SlashServices services;
      services.openSettings = [&platform](quv::SettingsTab tab) {
        quv::app::SettingsWindow::open(*platform->env.preferences, tab);
      };
      services.showUpdateSheet = [&made] { made->updater().setShowSheet(true); };
      services.relaunchLog = [&made] {
        return made->updater().dataFolder() / quv::app::AppUpdater::relaunchLogName;
      };
      // The model keeps the shown session and its loops for the next launch, then relaunches through the
      // hooks the app set.
      services.restart = [&shown](const std::filesystem::path& log) { shown.restartApp(log); };
      services.quit = [&made] { made->quitController().requestQuit(); };
      return quv::app::Composer::over(shown, draft, view, nullptr, std::move(services)).release();
    };
    parts.addFiles = [](quv::app::AppModel& shown, quv::app::ChatDraft& draft, const std::vector<std::string>& paths) {
      quv::app::AppModelComposer port(shown);
      quv::app::Composer::addFiles(paths, port, draft);
    };
    parts.banners = [&view](quv::app::AppModel& shown) -> QWidget* {
      return new quv::app::WebOfferBanner(shown, view);
    };
    return new quv::app::ChatView(model, view, std::move(parts));
  };
  factories.terminal = [&view = *view](quv::app::AppModel&, const quv::SessionMeta& session) -> QWidget* {
    return new quv::app::TerminalPane(quv::app::TerminalStore::shared(), session, view,
                                      quv::app::PaneLayout::shared());
  };

  factories.browser = [&view = *view](quv::app::AppModel& model, const quv::SessionMeta& session) -> QWidget* {
    quv::app::BrowserStore& store = quv::app::BrowserStore::shared();
    return new quv::app::BrowserPane(session, store.pageFor(session.id, session.cwd), store.parking(), view,
                                     quv::app::PaneLayout::shared(), model.env().opener.get());
  };

  factories.sheet = [&view = *view](quv::app::Sheet sheet, quv::app::AppModel& model, QWidget* window) -> QDialog* {
    switch (sheet) {
      case quv::app::Sheet::inbox: return new quv::app::InboxSheet(model, view, {}, window);
      case quv::app::Sheet::dispatchSessions: return new quv::app::DispatchSessionsSheet(model, view, {}, window);
      case quv::app::Sheet::workgroup: return new quv::app::WorkgroupSheet(model, view, {}, window);
      case quv::app::Sheet::context: return new quv::app::ContextSheet(model, view, window);
      case quv::app::Sheet::compact: return new quv::app::CompactSheet(model, view, window);
      case quv::app::Sheet::signIn: return new quv::app::SignInSheet(model, view, window);
      default: return quv::app::placeholderSheet(sheet, window);
    }
  };

  quv::app::QuvApp app(quv::app::QuvApp::Parts{
      .env = &platform->env,
      .view = view.get(),
      .topics =
          [](quv::app::AppModel& model) {
            quv::app::ModelTopics topics;
            topics.account = std::make_unique<quv::app::AccountModels>(model);
            topics.dispatch = std::make_unique<quv::app::DispatchModel>(model);
            topics.localBus = std::make_unique<quv::app::LocalBusModel>(model);
            topics.mcp = std::make_unique<quv::app::MCPModels>(model);
            topics.loops = std::make_unique<quv::app::LoopsModel>(model);
            topics.remote = std::make_unique<quv::app::RemoteModel>(model);
            return topics;
          },
      .updater = nullptr,
      .exits = quv::app::QuitController::Exits::process(),
      .prompter = nullptr,
      .launched = launched,
      .factories = std::move(factories),
  });
  made = &app;
  quv::app::TermSignalNotifier signalNotifier;
  QObject::connect(&signalNotifier, &quv::app::TermSignalNotifier::received, &app, &quv::app::QuvApp::signalled);
  app.window().show();
  const int status = QApplication::exec();
  // The quit paths end the process themselves; the event loop ending otherwise still leaves no child behind.
  quv::ChildGroups::shared().killAll();
  quv::app::TerminalStore::reset();
  quv::app::BrowserStore::reset();  // its pages go while the application still exists
  return status;
}
