// SettingsFrame: what the settings window shows from top to bottom: the header, the tabs' place, the common
// tail (250 px) and, only while the app model has both an account and a session, the sign-out row. It
// carries the window's Ctrl+Shift+U, which reaches the bug-report sheet from anywhere in the window, a
// focused text field included.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

#include "app/model/runtime/refresh_coalescer.h"
#include "app/platform/view_env.h"
#include "app/settings/settings_logout_row.h"

class QShortcut;
class QVBoxLayout;

namespace quv::app {

class AppModel;
class SettingsCommonTail;
class SettingsHeader;

class SettingsFrame : public QWidget {
  Q_OBJECT
 public:
  // Opens the bug-report sheet; `fromSettings` is true for the settings window's support entry.
  using BugSheetOpener = std::function<void(bool fromSettings)>;

  SettingsFrame(AppModel& model, const ViewEnv& view, BugSheetOpener openBugSheet, QWidget* parent = nullptr);

  SettingsHeader* header() const { return header_; }
  // The tabs go into this widget's layout.
  QWidget* tabs() const { return tabs_; }
  SettingsCommonTail* tail() const { return tail_; }
  // Null while signed out or without a session.
  SettingsLogoutRow* logoutRow() const { return logoutRow_.data(); }
  QShortcut* feedbackShortcut() const { return shortcut_; }

 private:
  void openFeedback();
  void followAccount();

  AppModel& model_;
  const ViewEnv& view_;
  BugSheetOpener openBugSheet_;
  RefreshCoalescer coalescer_;
  QVBoxLayout* column_;
  SettingsHeader* header_;
  QWidget* tabs_;
  SettingsCommonTail* tail_;
  QWidget* logoutDivider_;
  QPointer<SettingsLogoutRow> logoutRow_;
  QShortcut* shortcut_;
};

}  // namespace quv::app
