// ContentView: the main window's content while the managed settings have no problem. Left to right: the rail,
// a divider and a splitter of the session list and the detail column. The detail column shows, first that
// applies: the account-pending screen, the sign-in card (signed out), the empty state (nothing selected), the
// selected session's pane split. It also fills the window's toolbar (the pane toggles and the update button,
// only while signed in). It refreshes once per event-loop turn after the model, the updater or a pane flag
// changed; hiding the maximised pane or changing the selection clears the maximised pane. Over the app's own
// account topic the pending screen's buttons recheck or sign the pending account out, and follow its check.
#pragma once

#include <QtGui/QAction>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolBar>

#include <optional>
#include <string>

#include "app/controls/pane_layout.h"
#include "app/model/app_model.h"
#include "app/model/runtime/refresh_coalescer.h"
#include "app/platform/view_env.h"
#include "app/shell/pane_split.h"
#include "app/shell/rail.h"
#include "app/shell/start_states.h"
#include "app/shell/view_factories.h"
#include "app/updater/app_updater.h"

namespace quv::app {

enum class DetailScreen { pending, signIn, empty, split };

// The first that applies: a pending account (even with an account), no account, no selected session.
DetailScreen detailScreen(bool pendingAccount, bool account, bool selected);

class ContentView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int listMinimum = 200;
  static constexpr int listInitial = 240;
  static constexpr int listMaximum = 360;

  ContentView(AppModel& model, AppUpdater& updater, const ViewEnv& view, ViewFactories factories,
              PaneLayout& layout, QWidget* parent = nullptr);

  // Brings the screens, the rail and the toolbar in line with the model now.
  void refresh();

  DetailScreen screen() const { return screen_; }
  QToolBar* toolbar() const { return toolbar_; }
  QuvRail* rail() const { return rail_; }
  QSplitter* columns() const { return columns_; }
  QStackedWidget* detail() const { return detail_; }
  // The pending and empty screens, made (not shown) when first asked for.
  AccountPendingView* pendingView();
  EmptyState* emptyState();
  PaneSplit* paneSplit() const { return split_; }  // none until a session is shown
  QAction* terminalToggle() const { return terminalToggle_; }
  QAction* browserToggle() const { return browserToggle_; }
  QAction* updateButton() const { return updateButton_; }

 signals:
  void newSession();
  void openSettings();

 private:
  void changed(const std::vector<Field>& fields);
  void showSession(const std::optional<SessionMeta>& selected);
  void fillSidePanes();
  void updateToolbar(bool account, bool selected);
  bool flag(std::string_view key) const;

  AppModel& model_;
  AppUpdater& updater_;
  const ViewEnv& view_;
  ViewFactories factories_;
  PaneLayout& layout_;
  RefreshCoalescer coalescer_;
  DetailScreen screen_ = DetailScreen::signIn;
  QToolBar* toolbar_;
  QuvRail* rail_;
  QSplitter* columns_;
  QStackedWidget* detail_;
  AccountPendingView* pending_ = nullptr;
  QWidget* signIn_;
  EmptyState* empty_ = nullptr;
  QWidget* session_;  // holds the pane split of the shown session
  PaneSplit* split_ = nullptr;
  std::optional<std::string> shownID_;  // the session the split was built for
  bool terminalShown_ = false;          // the side panes' contents now
  bool browserShown_ = false;
  QAction* terminalToggle_;
  QAction* browserToggle_;
  QAction* updateButton_;
};

}  // namespace quv::app
