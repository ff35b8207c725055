// SettingsWindow: the app's one settings window, 640 x 820. Opening it with a page stores the page as the
// remembered one first (a window already open switches to it); then the window is made when missing, shown,
// raised and activated. With the app attached it shows the SettingsView: the header, the account card, the ten
// pages, the common tail and the sign-out row.
#pragma once

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

#include "app/model/runtime/preferences.h"
#include "app/settings/settings_frame.h"
#include "core/settings/settings_tab.h"

namespace quv::app {

class AppModel;
class SettingsView;

class SettingsWindow {
 public:
  // What the window shows once made: the app's model and views, the opener of the bug-report sheet and the maker
  // of the updater's status rows for the update section (nothing: none). Until then the window is empty.
  static void attach(AppModel& model, const ViewEnv& view, SettingsFrame::BugSheetOpener openBugSheet,
                     std::function<QWidget*()> updateStatus = {});
  // The frame of the window; nothing before the window was made or without an attached app.
  static SettingsFrame* frame();
  // The window's content; nothing before the window was made, without an attached app, or over stand-in topics.
  static SettingsView* view();
  // A window made here stands where it was left at the last launch, when a screen still holds that place, else
  // centred on the owner (see setOwner) inside the owner's screen.
  static void open(Preferences& preferences, std::optional<SettingsTab> tab = std::nullopt);
  // The window the settings window is placed over when it has no place of its own (the main window).
  static void setOwner(QWidget* owner);
  // Keeps where the window stands in the preferences it was opened with (it also does so when it is hidden).
  static void keepPlace();
  // The window once it was opened; nothing before.
  static QWidget* current();
  // Closes and drops the window and forgets the attached app (tests, and before the application goes).
  static void reset();
};

}  // namespace quv::app
