// SettingsView: the settings window's content. The frame's header, then the account card, the ten pages in a
// tab widget (at least 300 px high), the frame's common tail and sign-out row; 640 x 820. The page shown is
// the one stored under "quv.settings.tab" (general for anything that names no page, without rewriting what is
// stored); picking a page stores its name, and a name stored from elsewhere switches the page.
#pragma once

#include <QtWidgets/QTabWidget>
#include <QtWidgets/QWidget>

#include <string_view>

#include "app/model/runtime/preferences.h"
#include "app/platform/view_env.h"
#include "app/settings/settings_frame.h"
#include "core/settings/settings_tab.h"

namespace quv::app {

class AccountCardView;
class AppModel;
class SettingsEscCloser;

class SettingsView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int width = 640;
  static constexpr int height = 820;
  static constexpr int minimumTabsHeight = 300;

  // The page's icon (a symbol of the icon table) and its object name.
  static std::string_view iconName(SettingsTab tab);
  static std::string_view pageName(SettingsTab tab);

  // Whether the model has the topics the pages work over (the account's and the MCP servers', as the program
  // makes them).
  static bool hasPageTopics(AppModel& model);

  // `model` has the page topics; the parts outlive the view.
  SettingsView(AppModel& model, const ViewEnv& view, Preferences& preferences,
               SettingsFrame::BugSheetOpener openBugSheet, QWidget* parent = nullptr);

  SettingsFrame* frame() const { return frame_; }
  AccountCardView* card() const { return card_; }
  QTabWidget* tabWidget() const { return tabs_; }
  SettingsEscCloser* escCloser() const { return closer_; }
  // The page of an app tab (general … usage); null for account and about.
  QWidget* page(SettingsTab tab) const;
  // The tab shown now.
  SettingsTab shown() const;

 private:
  void showStored();
  void picked(int index);

  Preferences& preferences_;
  SettingsFrame* frame_;
  AccountCardView* card_;
  QTabWidget* tabs_;
  SettingsEscCloser* closer_;
  bool following_ = false;
};

}  // namespace quv::app
