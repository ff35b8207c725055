// The quv program: the desktop app, with its real topics and views. It has no command line of its own.
#include <QtWidgets/QApplication>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/model/runtime/app_paths.h"
#include "app/model/runtime/main_thread.h"
#include "app/model/runtime/shared_heap.h"
#include "app/panes/browser_module.h"
#include "app/panes/terminal_store.h"
#include "app/platform/launch_warmup.h"
#include "app/platform/platform_env.h"
#include "app/platform/text_warmup.h"
#include "app/platform/toolkit_translations.h"
#include "app/platform/view_env.h"
#include "app/program/program_topics.h"
#include "app/program/program_views.h"
#include "app/shell/quv_app.h"
#include "app/shell/shell_texts.h"
#include "app/shell/term_signals.h"
#include "app/style/quv_style.h"
#include "core/update/install/running_version.h"
#include "core/workspace/early_session_listing.h"
#include "engine/proc/child_group.h"
#include "engine/proc/non_dumpable.h"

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
  // Before anything else, the hold on the version folder this program runs from: from here on another quv's
  // start-up clean-up sees it held (before here, only by the file the kernel runs).
  const quv::files::UniqueFd versionHold = quv::running_version::holdOwn();
  // The API keys in this process's environment and memory stay out of reach of the commands it runs.
  quv::non_dumpable::mark();
  quv::app::shareOneHeap();
  quv::app::term_signals::install();
  const std::filesystem::path launched = launchedPath(argc > 0 ? argv[0] : nullptr);
  // The stored sessions are read, fontconfig set up and the libraries of the launch's threads loaded, while the
  // toolkit and the platform are set up.
  std::unique_ptr<quv::app::LaunchWarmup> warmup = quv::app::LaunchWarmup::start();
  std::unique_ptr<quv::EarlySessionListing> earlyListing =
      quv::EarlySessionListing::start(quv::app::AppPaths::system().dataRoot);

  // No Qt::AA_ShareOpenGLContexts here: it loads the OpenGL driver at start-up. The browser module's loader
  // makes the shared context when it first loads Qt WebEngine.
  QApplication application(argc, argv);
  // Then the font database and the fallbacks of the first frame's text, while the rest is set up.
  warmup->waitForFonts();
  const quv::app::TextWarmup textWarmup;
  QApplication::setApplicationName(QStringLiteral("quv"));
  QApplication::setDesktopFileName(QString::fromUtf8(quv::app::shell_texts::desktopFileName.data()));
  quv::app::installToolkitTranslations(application, quv::app::interfaceLanguage);
  quv::Timing::shared().setPost([](std::function<void()> work) { quv::app::postToMain(std::move(work)); });

  auto platform = quv::app::PlatformEnv::make();
  auto view = quv::app::ViewEnv::make();
  platform->env.earlyListing = std::move(earlyListing);
  {
    quv::app::TerminalStoreSetup terminals = quv::app::TerminalStoreSetup::process();
    terminals.preferences = platform->env.preferences.get();
    terminals.timers = platform->env.timers.get();
    quv::app::TerminalStore::reset(std::make_unique<quv::app::TerminalStore>(std::move(terminals)));
    platform->env.terminals = quv::app::TerminalStore::panes();
  }
  quv::app::BrowserLoader* browsers = nullptr;
  {
    quv::app::BrowserPageSetup pages{.opener = platform->env.opener.get(), .timers = platform->env.timers.get(),
                                     .home = platform->env.home};
    auto loader = std::make_unique<quv::app::BrowserLoader>(quv::app::BrowserLoader::programFolder(), std::move(pages));
    browsers = loader.get();
    platform->env.browsers = std::move(loader);
  }
  quv::app::QuvStyle::install(*view->appearance);

  quv::app::DialogConfirmer confirmer;
  // The app is made after its factories; the views they make ask for it only once it exists.
  quv::app::QuvApp* made = nullptr;
  const quv::app::ProgramViewParts parts{.view = view.get(),
                                         .preferences = platform->env.preferences.get(),
                                         .confirmer = &confirmer,
                                         .browsers = browsers,
                                         .app = [&made] { return made; }};
  quv::app::ViewFactories factories = quv::app::programViews(parts);

  quv::app::QuvApp app(quv::app::QuvApp::Parts{
      .env = &platform->env,
      .view = view.get(),
      .topics = quv::app::programTopics(),
      .updater = nullptr,
      .exits = quv::app::QuitController::Exits::process(),
      .prompter = nullptr,
      .launched = launched,
      .factories = std::move(factories),
      .bugSheet = quv::app::programBugSheet(parts),
      // Subscribing to logind's signal waits on the system bus: a sleep within the launch's first
      // frame goes unnoticed, as one before the launch does.
      .afterFirstFrame = [&platform] { platform->watchSleep(); },
  });
  made = &app;
  quv::app::TermSignalNotifier signalNotifier;
  QObject::connect(&signalNotifier, &quv::app::TermSignalNotifier::received, &app, &quv::app::QuvApp::signalled);
  app.showWindow();
  const int status = QApplication::exec();
  // The quit paths end the process themselves; the event loop ending otherwise still leaves no child behind.
  quv::ChildGroups::shared().killAll();
  quv::app::TerminalStore::reset();
  browsers->stop();  // its pages go while the application still exists
  return status;
}
