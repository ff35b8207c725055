// The terminal pane's states for the screenshots: a terminal store over real login shells in the scenario's
// temporary home, with the session's first shell at its prompt, the Agent tab empty, running a command or
// waiting for a password, or the shell ended. The main window shows it as its terminal pane.
#pragma once

#include <QtWidgets/QWidget>

#include <memory>

#include "app/controls/pane_layout.h"
#include "app/panes/terminal_store.h"
#include "app/platform/view_env.h"
#include "support/app/test_env.h"

namespace quv::scenarios {

enum class TerminalScene { firstLook, agentRunning, agentWaiting, agentEmpty, shellEnded };

class TerminalPaneStates {
 public:
  // The session's folder is "work/project" in the home folder.
  TerminalPaneStates(test::TestEnv& model, TerminalScene scene);
  ~TerminalPaneStates();

  const SessionMeta& session() const { return session_; }
  app::TerminalStore& store() { return *store_; }
  // Brings the store into the scene's state once a pane shows it.
  void settle();

 private:
  TerminalScene scene_;
  SessionMeta session_;
  std::unique_ptr<app::MainTimers> timers_;
  std::unique_ptr<app::TerminalStore> store_;
};

}  // namespace quv::scenarios
