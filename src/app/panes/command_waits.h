// The Bash calls that wait on a worker thread for an agent command run on the GUI thread: each wait is
// answered once, by the command's end or at quit, and the registry of an agent terminal answers every open
// wait at once when the app ends, so no worker stays blocked on an event loop that is gone.
#pragma once

#include <QtCore/QPointer>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/proc/command_outcome.h"

namespace quv::app {

class AgentCommand;

class CommandWait final {
 public:
  // The first answer stays; false for a later one.
  bool resolve(CommandResult result);
  bool resolved() const;
  // Blocks until answered.
  CommandResult wait();

  // The command this wait is for; GUI thread only.
  QPointer<AgentCommand> command;

 private:
  mutable std::mutex lock;
  std::condition_variable answered_;
  std::optional<CommandResult> result_;
};

class CommandWaits final {
 public:
  // False once closed: the call is answered cancelled without starting anything.
  bool add(const std::shared_ptr<CommandWait>& wait);
  void remove(const CommandWait* wait);
  // Answers every open wait as cancelled with no output and refuses later ones.
  void cancelAllAndClose();
  bool closed() const;

 private:
  mutable std::mutex lock;
  std::vector<std::shared_ptr<CommandWait>> open_;
  bool closed_ = false;
};

}  // namespace quv::app
