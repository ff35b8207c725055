// TerminalCommandRunner: the Bash tool's command runner in the app. Each command runs visibly in the session's
// agent terminal, where the user can answer its prompts; the worker thread of the Bash call waits for the
// command's end (never the GUI thread), and a cancel of the call stops the command.
#pragma once

#include <QtCore/QPointer>

#include <memory>
#include <string>
#include <vector>

#include "app/panes/command_waits.h"
#include "engine/proc/command_runner.h"

namespace quv::app {

class AgentTerminal;

class TerminalCommandRunner final : public CommandRunner {
 public:
  // Made on the GUI thread. Commands run without the key variables `settingKeys` names.
  explicit TerminalCommandRunner(AgentTerminal& agent, std::vector<std::string> settingKeys = {});

  bool interactive() const override { return true; }
  // From a worker thread: starts the command on the GUI thread and blocks until it ends, the call is
  // cancelled or the app ends. The time-out counts from the start of the wait, on the terminal's clock.
  CommandResult run(const CommandRequest& request, std::stop_token stop) override;

 private:
  QPointer<AgentTerminal> agent_;
  std::shared_ptr<CommandWaits> waits_;
  std::vector<std::string> settingKeys_;
};

}  // namespace quv::app
