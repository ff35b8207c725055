// QuvApp: what the process holds for its whole life: the model, the updater, the quit controller, the main
// window with its menus. Its constructor does the launch steps (timers from the process start, the engine's
// User-Agent version, both side panes closed); on the turn after the window's first show it runs the start-up
// steps that need the model (the update check, the resumes after an update, the development relaunch, the quit
// hooks); every later show runs the update check again.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMessageBox>

#include <filesystem>
#include <memory>

#include "app/model/app_model.h"
#include "app/model/runtime/main_timers.h"
#include "app/shell/app_menus.h"
#include "app/shell/content_view.h"
#include "app/shell/presentations.h"
#include "app/platform/view_env.h"
#include "app/shell/main_window.h"
#include "app/shell/managed_blocked_view.h"
#include "app/shell/new_session.h"
#include "app/shell/quit_controller.h"
#include "app/settings/settings_frame.h"
#include "app/updater/app_updater.h"

namespace quv::app {

class QuvApp : public QObject {
  Q_OBJECT
 public:
  static constexpr std::string_view devRelaunchKey = "QUV_DEVCHECK_RELAUNCH";
  static constexpr std::chrono::seconds devRelaunchDelay{3};

  struct Parts {
    AppEnv* env = nullptr;
    const ViewEnv* view = nullptr;
    TopicsFactory topics;                     // nothing: the stand-ins
    std::unique_ptr<AppUpdater> updater;      // nothing: the app's
    QuitController::Exits exits;              // the process's by default
    std::unique_ptr<Prompter> prompter;       // nothing: the desktop's dialogs
    std::filesystem::path launched;           // the path the app was started by (the relaunch target)
    std::optional<ViewFactories> factories;   // nothing: the placeholders
    SettingsFrame::BugSheetOpener bugSheet;   // the settings window's entry to bug reports; nothing: none yet
    std::function<void()> afterFirstFrame;    // once the window's first frame is drawn: work it need not wait for
  };

  explicit QuvApp(Parts parts, QObject* parent = nullptr);
  ~QuvApp() override;

  AppModel& model() { return *model_; }
  AppUpdater& updater() { return *updater_; }
  QuitController& quitController() { return *quit_; }
  MainWindow& window() { return *window_; }
  // Shows the window where the user left it at the last launch (when a screen still holds that place), else
  // at its size and place of now.
  void showWindow();
  // Keeps where the main window and the settings window stand, for the next launch (at quit and on the way).
  void keepWindowPlaces();
  // The blocked screen, made when the managed settings first have a problem (or when asked for).
  ManagedBlockedView& blockedView();
  ContentView& content() { return *content_; }
  Presentations& presentations() { return *presentations_; }
  AppMenus& menus() { return *menus_; }

  // A termination signal's number, from the signal notifier.
  void signalled(int signo) { quit_->terminated(signo); }

 private:
  void firstShown();
  // The first show's steps that need the model; they run once, on the turn after the first show.
  void startUpSteps();
  // The updater's quiet check, each time the window comes on screen (its 6-hour cache makes a repeat free).
  void checkForUpdates();
  // Brings the window to the front (a click on the update notice).
  void raiseWindow();
  // Shows the blocked screen while the managed settings have a problem, the main view otherwise.
  void followManaged();
  void newSession();
  void about();

  AppEnv& env_;
  const ViewEnv& view_;
  std::filesystem::path launched_;
  std::unique_ptr<AppModel> model_;
  std::unique_ptr<AppUpdater> updater_;
  std::unique_ptr<Prompter> prompter_;
  std::unique_ptr<QuitController> quit_;
  std::unique_ptr<MainWindow> window_;
  QPointer<QDialog> aboutBox_;  // while the about box is open
  AppMenus* menus_ = nullptr;  // owned by the window
  ManagedBlockedView* blocked_ = nullptr;  // owned by the window; none until first needed
  ContentView* content_ = nullptr;         // owned by the window
  Presentations* presentations_ = nullptr;  // owned by the window
  MainTimer relaunch_;
  bool restartQuitAsked_ = false;
};

}  // namespace quv::app
