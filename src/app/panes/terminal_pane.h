// TerminalPane: the terminal pane of one session: a row of tabs (a segment "셸 N" for each of its shells, then
// the Agent segment), the new-shell button and the pane's maximise button, and below them the selected tab.
// It keeps no selection and no terminal of its own: it reads the store's tabs and revision, writes the chosen
// tab back, and shows the store's live views, so dropping or rebuilding a pane changes no terminal.
#pragma once

#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>

#include <optional>
#include <vector>

#include "app/controls/pane_layout.h"
#include "app/panes/terminal_store.h"
#include "app/platform/view_env.h"

namespace quv::app {

class TerminalPane final : public QWidget {
  Q_OBJECT
 public:
  TerminalPane(TerminalStore& terminals, SessionMeta session, ViewEnv& view, PaneLayout& layout,
               QWidget* parent = nullptr);

  const SessionMeta& session() const { return session_; }
  QTabBar* tabBar() const { return tabs_; }
  QToolButton* newShellButton() const { return plus_; }
  MaximizeButton* maximizeButton() const { return maximize_; }
  // The shown tab's view: a ShellTab or an AgentTab.
  QWidget* content() const { return content_; }

  static TerminalStore::Tab tabOf(const QTabBar& bar, int index);

 private:
  void refresh();
  void refreshLabels();
  void chosen(int index);
  void showTab(const TerminalStore::Tab& tab);

  TerminalStore& terminals_;
  SessionMeta session_;
  ViewEnv& view_;
  QTabBar* tabs_;
  QToolButton* plus_;
  MaximizeButton* maximize_;
  QWidget* content_ = nullptr;
  std::optional<TerminalStore::Tab> shown_;
  bool refreshing_ = false;
};

}  // namespace quv::app
