// ShellTab: one user shell of a session in the terminal pane: a header with the shell's title (what its
// program set, else its start folder with the home folder as "~"), its end text once it has ended, restart and
// close, and the shell's live view below. It holds no terminal state: refresh() reads the store again.
#pragma once

#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>

#include <string>

#include "app/controls/elided_label.h"
#include "app/panes/terminal_host.h"
#include "app/panes/terminal_store.h"
#include "app/platform/view_env.h"

namespace quv::app {

class ShellTab final : public QWidget {
  Q_OBJECT
 public:
  ShellTab(TerminalStore& terminals, SessionMeta session, int number, ViewEnv& view, QWidget* parent = nullptr);

  int number() const { return number_; }
  void refresh();

  // The header's title: the program's title when it set one, else the start folder with home as "~".
  static QString title(const TerminalShell& shell, const std::string& home);

  ElidedLabel* titleLabel() const { return title_; }
  QLabel* endedLabel() const { return ended_; }
  QToolButton* restartButton() const { return restart_; }
  QToolButton* closeButton() const { return close_; }
  TerminalHost* host() const { return host_; }

 private:
  void restyle();

  TerminalStore& terminals_;
  SessionMeta session_;
  int number_;
  ViewEnv& view_;
  QLabel* symbol_;
  ElidedLabel* title_;
  QLabel* ended_;
  QToolButton* restart_;
  QToolButton* close_;
  TerminalHost* host_;
};

}  // namespace quv::app
