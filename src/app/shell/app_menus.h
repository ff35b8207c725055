// The menu bar of the main window: "quv" (about, the update check, settings, quit), "파일", "보기", "대화" and
// "dispatch". Every item only sets a published value, flips a stored pane flag or calls one operation; titles
// and enabled states follow the model, the updater and the pane flags on every change (one refresh per
// event-loop turn) and again when a menu opens.
#pragma once

#include <QtCore/QObject>
#include <QtGui/QAction>
#include <QtWidgets/QMainWindow>

#include <functional>

namespace quv::app {

class AppModel;
class AppUpdater;
class Preferences;

class AppMenus : public QObject {
  Q_OBJECT
 public:
  // The operations the items call besides the model's.
  struct Ops {
    std::function<void()> about;
    std::function<void()> openSettings;
    std::function<void()> newSession;
    std::function<void()> quit;
  };

  AppMenus(QMainWindow& window, AppModel& model, AppUpdater& updater, Preferences& preferences, Ops ops);

  // Sets every title and enabled state from the current values.
  void refresh();

  QAction* update;
  QAction* settings;
  QAction* quit;
  QAction* about;
  QAction* newSession;
  QAction* terminal;
  QAction* browser;
  QAction* compact;
  QAction* clear;
  QAction* details;
  QAction* context;
  QAction* goal;
  QAction* status;
  QAction* inbox;
  QAction* dispatchSessions;
  QAction* workgroup;

 private:
  void scheduleRefresh();
  void togglePane(std::string_view key);

  AppModel& model_;
  AppUpdater& updater_;
  Preferences& preferences_;
  Ops ops_;
  bool refreshQueued_ = false;
};

}  // namespace quv::app
