// AgentTab: the Agent tab of a session in the terminal pane. With a command (running, or the last one run) it
// shows a header with the command line and its state (its end text; while it runs, the amber waiting text
// when it waits for input, else a small busy indicator) above the command's live view; before the first
// command, a note on what the tab is for. AgentTabLabel: the Agent segment's text, marked while a command
// waits for input.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QWidget>

#include "app/controls/elided_label.h"
#include "app/panes/agent_terminal.h"
#include "app/panes/terminal_host.h"
#include "app/platform/view_env.h"

namespace quv::app {

struct AgentTabLabel {
  static QString text(const AgentTerminal& agent);
};

class AgentTab final : public QWidget {
  Q_OBJECT
 public:
  // `parking` takes the command's view when this tab goes.
  AgentTab(AgentTerminal& agent, ViewEnv& view, QWidget* parking, QWidget* parent = nullptr);

  void refresh();

  QWidget* commandPart() const { return command_; }
  QWidget* emptyPart() const { return empty_; }
  ElidedLabel* commandLabel() const { return line_; }
  QLabel* endLabel() const { return end_; }
  QLabel* waitingLabel() const { return waiting_; }
  QProgressBar* spinner() const { return spinner_; }
  QLabel* emptyTitle() const { return emptyTitle_; }
  QLabel* emptyNote() const { return emptyNote_; }
  TerminalHost* host() const { return host_; }

 private:
  void restyle();

  QPointer<AgentTerminal> agent_;  // goes when its session closes
  ViewEnv& view_;
  QWidget* command_;
  QLabel* symbol_;
  ElidedLabel* line_;
  QLabel* end_;
  QLabel* waiting_;
  QProgressBar* spinner_;
  TerminalHost* host_;
  QWidget* empty_;
  QLabel* emptySymbol_;
  QLabel* emptyTitle_;
  QLabel* emptyNote_;
};

}  // namespace quv::app
