/*
 * Drives real bash shells in a temporary home into a chosen state. The constructor only prepares
 * the home and the store; settle() then starts what the scene needs and waits for text or flags to
 * show that it has happened.
 */
#include "terminal_pane_states.h"

#include <filesystem>
#include <string>

#include "support/app/event_loop.h"

namespace quv::scenarios {

namespace {

// A missing view counts as not showing the text, so this can be polled before the view exists.
// Rows are searched one at a time, so text wrapped over two rows is not found.
bool showsText(const app::TerminalView* view, const std::string& text) {
  if (!view) return false;
  const app::TerminalScreen& screen = view->screen();
  for (int r = 0; r < screen.rows(); ++r)
    if (screen.rowText(r).find(text) != std::string::npos) return true;
  return false;
}

}  // namespace

TerminalPaneStates::TerminalPaneStates(test::TestEnv& model, TerminalScene scene) : scene_(scene) {
  const std::filesystem::path home = model.home.path();
  // Login bash reads this file. \W prints the folder's last part, so in work/project the prompt is
  // "project $ ", the text settle() waits for. Unsetting HISTFILE keeps the shell from saving a
  // history.
  model.home.write(".bash_profile", "PS1='\\W $ '\nPROMPT_COMMAND=\nunset HISTFILE\n");
  std::filesystem::create_directories(home / "work" / "project");
  session_ = SessionMeta{.id = "s1", .cwd = (home / "work" / "project").string()};
  timers_ = std::make_unique<app::MainTimers>(Clock::system());
  app::TerminalStoreSetup setup;
  // The store gets plain pointers to the preferences and timers, so both must outlive it.
  setup.preferences = model.env.preferences.get();
  setup.timers = timers_.get();
  setup.environment = {{"HOME", home.string()},
                       {"PATH", "/usr/local/bin:/usr/bin:/bin"},
                       {"SHELL", "/bin/bash"},
                       {"LANG", "C.UTF-8"}};
  setup.home = home.string();
  setup.accountShell = "/bin/bash";
  setup.appActive = [] { return true; };
  setup.alert = [] {};
  store_ = std::make_unique<app::TerminalStore>(std::move(setup));
}

// The store goes first, while the timers it points to still exist.
TerminalPaneStates::~TerminalPaneStates() { store_.reset(); }

void TerminalPaneStates::settle() {
  app::TerminalShell& shell = store_->shell(session_);
  test::pumpUntil([&] { return showsText(shell.view(), "project $"); }, std::chrono::seconds(20));
  app::AgentTerminal& agent = store_->agent(session_.id);
  const std::filesystem::path cwd = session_.cwd;
  switch (scene_) {
    case TerminalScene::firstLook: break;
    case TerminalScene::agentEmpty: store_->setTab(session_.id, app::TerminalStore::Tab::agent()); break;
    case TerminalScene::agentRunning:
      store_->setTab(session_.id, app::TerminalStore::Tab::agent());
      // The typed command holds "$n", so only real output can match "테스트 3 통과". The sleep keeps
      // the command running while the scene is drawn.
      agent.start("for n in 1 2 3; do echo \"테스트 $n 통과\"; done; sleep 60", cwd, nullptr);
      test::pumpUntil([&] { return showsText(agent.current()->view(), "테스트 3 통과"); }, std::chrono::seconds(20));
      break;
    case TerminalScene::agentWaiting:
      // read blocks for input and -s turns echo off, as a password prompt does.
      agent.start("printf '[sudo] password for anna: '; read -s x", cwd, nullptr);
      test::pumpUntil([&] { return agent.waiting(); }, std::chrono::seconds(20));
      break;
    case TerminalScene::shellEnded:
      shell.type("exit\r");
      test::pumpUntil([&] { return !shell.running(); }, std::chrono::seconds(20));
      break;
  }
  test::pumpTurns(3);
}

}  // namespace quv::scenarios
