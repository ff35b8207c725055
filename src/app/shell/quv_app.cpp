/*
 * Builds the window, model, updater and quit controller in that order and wires them together with
 * callbacks. The constructor leaves the window hidden; showWindow leads to firstShown, which
 * queues startUpSteps for a later turn of the event loop. Closing the window, the quit menu item
 * and a restart all end in the quit controller's requestQuit. The clean-up and install hooks are
 * set only in startUpSteps, so a quit before that goes through without them. The managed-settings
 * problem in the model's state decides whether the content or the blocked screen shows.
 */
#include "app/shell/quv_app.h"

#include <QtCore/QPointer>
#include <QtGui/QAccessible>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QVBoxLayout>

#include "app/controls/first_paint.h"
#include "app/controls/window_placement.h"
#include "app/shell/about_box.h"
#include "app/settings/settings_window.h"
#include "app/updater/system_update_notifier.h"
#include "app/shell/shell_texts.h"
#include "core/settings/app_preferences.h"
#include "engine/net/user_agent.h"

namespace quv::app {
namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// An environment without its own timing falls back to the process-wide one, so callers need no
// null check.
Timing& timingOf(AppEnv& env) { return env.timing ? *env.timing : Timing::shared(); }

}  // namespace

QuvApp::QuvApp(Parts parts, QObject* parent)
    : QObject(parent), env_(*parts.env), view_(*parts.view), launched_(std::move(parts.launched)) {
  // Closing the last window must not end the event loop by itself: the close goes through onClose
  // to requestQuit, which needs the loop running for its clean-up and time limit.
  QApplication::setQuitOnLastWindowClosed(false);
  Timing& timing = timingOf(env_);
  timing.beginAtProcessStart("launch.first_frame");
  timing.beginAtProcessStart("launch.window_appear");

  // The window and its menu bar, still empty, come before the model: making the bar asks the session bus
  // whether a global menu is there, and the accessibility bridge asks it for the accessibility bus. Both
  // answers come while the model waits for the launch's session listing.
  window_ = std::make_unique<MainWindow>();
  // The paint hook is installed only when there is something for it to do: a timing to end or work
  // handed in by the caller.
  if (timing.enabled() || parts.afterFirstFrame) {
    afterFirstPaint(*window_, [at = &timing, then = std::move(parts.afterFirstFrame)] {
      at->end("launch.first_frame");
      if (then) then();
    });
  }
  window_->menuBar();
  (void)QAccessible::isActive();

  model_ = std::make_unique<AppModel>(env_, parts.topics);
  user_agent::setVersion(model_->version());
  env_.preferences->setBoolean(app_preferences::terminalVisibleKey, false);
  env_.preferences->setBoolean(app_preferences::browserVisibleKey, false);

  if (parts.updater) {
    // An updater handed in is used as it is; the system notifier below is set only on the one made
    // here.
    updater_ = std::move(parts.updater);
  } else {
    updater_ = std::make_unique<AppUpdater>(AppUpdater::Parts::of(env_, model_->version()));
    if (parts.view->notifier) {
      // A click on the notice brings the window up and then does what the updater says.
      updater_->setNotifier(std::make_unique<SystemUpdateNotifier>(
          *parts.view->notifier, [this] { raiseWindow(); },
          [updater = QPointer<AppUpdater>(updater_.get())] {
            // The notice can outlive the updater, so the click goes through a guarded pointer and
            // does nothing once the updater is gone.
            if (updater) updater->openFromNotice();
          }));
    }
  }
  quit_ = std::make_unique<QuitController>(*env_.timers, env_.terminals.get(), std::move(parts.exits));

  prompter_ = parts.prompter ? std::move(parts.prompter) : std::make_unique<DialogPrompter>(window_.get());
  // The controller is looked up when the window closes, not captured, so quit_ must be set
  // whenever a close can arrive.
  window_->onClose = [this] { quit_->requestQuit(); };
  connect(window_.get(), &MainWindow::firstShown, this, &QuvApp::firstShown);
  connect(window_.get(), &MainWindow::shownAgain, this, &QuvApp::checkForUpdates);
  ViewFactories factories = parts.factories ? std::move(*parts.factories) : ViewFactories::placeholders();
  std::function<QWidget*()> updateStatus;
  if (factories.updateStatus) {
    // The factory is copied out here because the whole set is moved into the content view further
    // down, while the settings window takes this one after that move. The lambda also binds the
    // model, so the settings window can call it without arguments.
    updateStatus = [make = factories.updateStatus, this] { return make(*model_); };
  }
  presentations_ = new Presentations(
      *model_, *updater_, factories.sheet,
      Presentations::Ops{.closeSession = [this](const std::string& id) { model_->closeSession(id); },
                         .answerGoal = [this](const GoalProposalRequest& request,
                                                      bool approve) { model_->answerGoalProposal(request, approve); }},
      window_.get());
  content_ = new ContentView(*model_, *updater_, *parts.view, std::move(factories), PaneLayout::shared(),
                             window_->mainView());
  auto* holder = new QVBoxLayout(window_->mainView());
  holder->setContentsMargins(0, 0, 0, 0);
  holder->addWidget(content_);
  window_->addToolBar(Qt::TopToolBarArea, content_->toolbar());
  connect(content_, &ContentView::newSession, this, &QuvApp::newSession);
  connect(content_, &ContentView::openSettings, this, [this] { SettingsWindow::open(*env_.preferences); });
  SettingsWindow::attach(*model_, *parts.view, std::move(parts.bugSheet), std::move(updateStatus));
  SettingsWindow::setOwner(window_.get());
  // Many fields report through this one signal; only a change of the managed problem can switch
  // the screen, so the others are dropped.
  connect(&model_->publisher(), &Publisher::changed, this, [this](Field field) {
    if (field.is(SessionsField::managedProblem)) followManaged();
  });
  // The signal reports changes only, so a problem already present at launch is picked up by this
  // direct call.
  followManaged();

  // The restart's relaunch asks the app to quit, and the model's restart does too: one quit for both.
  auto quitOnce = [this] {
    // The guard protects the clean-up: the first request takes it out of the controller, and a
    // second would find none and terminate at once, cutting the running one short.
    if (!std::exchange(restartQuitAsked_, true)) quit_->requestQuit();
  };
  updater_->setTerminate(quitOnce);
  model_->setRestartHooks({.relaunch = [this](const std::filesystem::path& log) { updater_->relaunch(launched_, log); },
                            .terminate = quitOnce});

  menus_ = new AppMenus(*window_, *model_, *updater_, *env_.preferences,
                        AppMenus::Ops{
                            .about = [this] { about(); },
                            .openSettings = [this] { SettingsWindow::open(*env_.preferences); },
                            .newSession = [this] { newSession(); },
                            .quit = [this] { quit_->requestQuit(); },
                        });
}

// After this body the members go in reverse order of declaration, so the window and the views it
// owns are destroyed before the quit controller, the updater and the model they refer to. Keep
// that order when adding members.
QuvApp::~QuvApp() {
  relaunch_.stop();
  // The window still exists here, but its place is written only if it is visible at this point.
  keepWindowPlaces();
  SettingsWindow::reset();
}

void QuvApp::showWindow() {
  (void)window_placement::restore(*window_, *env_.preferences, app_preferences::mainWindowFrameKey, true);
  window_->show();
}

void QuvApp::keepWindowPlaces() {
  // A window never shown has no place of the user's to keep.
  if (window_->isVisible()) {
    window_placement::keep(*env_.preferences, app_preferences::mainWindowFrameKey,
                           window_placement::keptGeometryOf(*window_));
  }
  SettingsWindow::keepPlace();
}

void QuvApp::firstShown() {
  Timing& timing = timingOf(env_);
  // Ends the span that the constructor began at the process start.
  timing.end("launch.window_appear");
  window_->raise();
  window_->activateWindow();
  // The show event comes before the window is mapped: the start-up steps wait for the next turn, so that the
  // display maps and exposes the window while they run.
  QMetaObject::invokeMethod(this, &QuvApp::startUpSteps, Qt::QueuedConnection);
}

// Also the point from which a quit is a full one: the two hooks at the end need the model and the
// updater ready.
void QuvApp::startUpSteps() {
  updater_->tidyInstall();
  checkForUpdates();
  model_->resumeAfterUpdate();
  model_->resumeLoopsAfterUpdate();

  const auto relaunch = env_.environment.find(std::string(devRelaunchKey));
  // Only the exact value 1 turns this on; an absent variable or another value leaves the timer
  // unset.
  if (relaunch != env_.environment.end() && relaunch->second == "1") {
    relaunch_ = env_.timers->after(devRelaunchDelay, this, [this] {
      updater_->relaunch(launched_, updater_->dataFolder() / AppUpdater::relaunchLogName);
    });
  }

  // The controller calls this hook from willTerminate alone, so the signal route, which does not
  // pass there, installs nothing. The settings are read when the hook runs, not now.
  quit_->setOnTerminate([this] { updater_->installOnQuit(*model_->settings(std::nullopt)); });
  quit_->setBeforeQuit([this] {
    // Places are kept before the model's clean-up starts, so they are written even if the time
    // limit cuts that clean-up short. The signal route runs this same clean-up.
    keepWindowPlaces();
    return model_->quitCleanup();
  });
}

void QuvApp::checkForUpdates() {
  // The settings of no folder: a project never chooses where the app updates from.
  const auto settings = model_->settings(std::nullopt);
  // The organisation's values are worked out on each check, so a key or build setting changed
  // since the last show takes effect on the next one.
  const BuildSettings build = model_->state().buildSettings.with(model_->orgKey());
  updater_->startupCheck(*settings, build.orgUpdateURL, build.orgUpdateAllowInsecure);
}

void QuvApp::raiseWindow() {
  // Showing a minimized window leaves it minimized, so its state is reset first; raising and
  // activating then bring it to the front.
  if (window_->isMinimized()) window_->showNormal();
  window_->show();
  window_->raise();
  window_->activateWindow();
}

ManagedBlockedView& QuvApp::blockedView() {
  // Made on first use and then reused, so later problems only change its text and the reference
  // stays valid as long as the window lives.
  if (blocked_ == nullptr) {
    blocked_ = new ManagedBlockedView(view_, env_.paths.managedSettings, [this] { model_->recheckManaged(); },
                                      window_.get());
    blocked_->hide();  // until the window's stack shows it
  }
  return *blocked_;
}

void QuvApp::followManaged() {
  const auto& problem = *model_->state().managedProblem;
  // Without a problem the blocked view is not even created: both uses of blockedView here depend
  // on the problem being set. The text is set before the window shows the view.
  if (problem) blockedView().setProblem(*problem);
  window_->setBlocked(problem ? &blockedView() : nullptr);
  content_->toolbar()->setVisible(!problem);
}

void QuvApp::newSession() { NewSession::pick(*model_, *prompter_); }

void QuvApp::about() {
  // The box deletes itself on close, which clears this guarded pointer, so a second request raises
  // the open box and a request after closing builds a new one.
  if (aboutBox_) {
    aboutBox_->raise();
    aboutBox_->activateWindow();
    return;
  }
  Opener* opener = model_->env().opener.get();
  // The callback holds the plain opener pointer, which may be null, and then a click on an address
  // does nothing. Strict parsing turns a malformed address into an invalid URL instead of a
  // corrected one.
  auto* box = new AboutBox(AboutBox::content(*model_), view_, [opener](const std::string& address) {
    if (opener) opener->openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode));
  }, window_.get());
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  aboutBox_ = box;
  box->open();
}

}  // namespace quv::app
