// AgentTerminal: the Agent tab of one session. Each Bash command of the session's agent starts here as an
// AgentCommand, stopping the one before it; the last command stays shown after its end. It publishes whether
// the current command waits for keyboard input (calling onWaiting each time it starts to) and hands every
// output chunk, as text, to onOutput. GUI thread only.
#pragma once

#include <QtCore/QObject>
#include <QtGui/QFont>

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/panes/agent_command.h"
#include "app/panes/command_waits.h"
#include "engine/proc/process_spawn.h"
#include "engine/proc/sandbox.h"

namespace quv::app {

struct AgentTerminalSetup {
  AgentCommandOptions command;  // for every command
  Environment environment;      // this process's, before the keys are taken out
  std::string home;
};

class AgentTerminal final : public QObject {
  Q_OBJECT
 public:
  explicit AgentTerminal(AgentTerminalSetup setup, QObject* parent = nullptr);
  ~AgentTerminal() override;

  // The running command, or the last one run; nothing before the first.
  AgentCommand* current() const { return current_.get(); }
  bool waiting() const { return waiting_; }

  std::function<void()> onWaiting;
  std::function<void(const std::string& text)> onOutput;

  // Stops the current command (cancelled) and starts `command` in `cwd`, behind the sandbox when a profile is
  // given, without the key variables `settingKeys` names; `readOnly` as TerminalLaunch::agentCommand.
  AgentCommand& start(const std::string& command, const std::filesystem::path& cwd, const SandboxProfile* sandbox,
                      std::span<const std::string> settingKeys = {}, bool readOnly = false);
  // The live lines of the current command while it runs with exactly this text; else none.
  std::vector<std::string> runningLines(const std::string& command) const;

  // The font of later commands and of the current one's view.
  void setFont(const QFont& font);
  // Stops the current command as cancelled (the session closes).
  void stopCurrent();
  // At quit: the current command ends cancelled now and every waiting Bash call returns at once; later calls
  // are refused.
  void terminate();

  const std::shared_ptr<CommandWaits>& waits() const { return waits_; }

 signals:
  // The current command, its state or the waiting mark changed.
  void changed();

 private:
  void commandChanged(AgentCommand& command);
  void output(std::string_view bytes);

  AgentTerminalSetup setup_;
  std::unique_ptr<AgentCommand> current_;
  // Commands stopped for a newer one that have not ended yet: their callers still wait for their results.
  std::vector<std::unique_ptr<AgentCommand>> stopping_;
  std::shared_ptr<CommandWaits> waits_ = std::make_shared<CommandWaits>();
  std::string carry_;  // the start of a character split between chunks
  bool waiting_ = false;
};

}  // namespace quv::app
