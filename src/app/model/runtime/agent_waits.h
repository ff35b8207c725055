// What the chat column reads of the agent terminals beside TerminalPanes: whether the command the agent runs in
// a session's agent terminal waits for keyboard input, and a call whenever an agent terminal changes. The
// terminal store implements both. Main thread only.
#pragma once

#include <QtCore/QObject>

#include <functional>
#include <string_view>

namespace quv::app {

class AgentWaits {
 public:
  virtual ~AgentWaits() = default;
  // False when the session has no agent terminal; makes none.
  virtual bool agentWaiting(std::string_view session) const = 0;
  // Calls `changed` whenever an agent terminal's command or waiting mark changes, for as long as `receiver`
  // lives.
  virtual void watchAgents(QObject* receiver, std::function<void()> changed) = 0;
};

}  // namespace quv::app
