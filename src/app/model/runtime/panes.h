// What the model asks of the terminal and browser panes of the window: a session's shell tabs and its agent
// terminal, and the browser page kept per session. The pane stores implement these; without them (tests,
// start-up) the model sees no terminals and no pages. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/session/session_meta.h"

namespace quv::app {

// A session's agent terminal: the shell the agent's commands run in, made on first use.
class AgentTerminal {
 public:
  virtual ~AgentTerminal() = default;
  // Runs one command line for the session described by `meta` (its folder is the working folder).
  virtual void run(const std::string& line, const SessionMeta& meta) = 0;
  // The output lines of the agent's commands so far.
  virtual std::vector<std::string> lines() const = 0;
  // A command is running and its answer is awaited.
  virtual bool waiting() const = 0;
  // Receives each output chunk as it arrives.
  std::function<void(std::string_view chunk)> onOutput;
};

class TerminalPanes {
 public:
  virtual ~TerminalPanes() = default;
  // The session's shell tabs whose shell has not ended.
  virtual int runningShellCount(std::string_view session) const = 0;
  // Ends and forgets every shell tab of the session.
  virtual void closeAll(std::string_view session) = 0;
  // Ends every shell of every session (at quit).
  virtual void terminateAll() = 0;
  virtual AgentTerminal& agent(std::string_view session) = 0;
  // Brings the session's agent terminal to the front.
  virtual void showAgent(std::string_view session) = 0;
  // The newest output lines of `command` while it runs in the session's agent terminal; none when the session
  // has no agent terminal, nothing runs there, or another command does. Makes no terminal.
  virtual std::vector<std::string> runningLines(std::string_view /*session*/, std::string_view /*command*/) const {
    return {};
  }
};

// One session's browser page.
class BrowserPage {
 public:
  virtual ~BrowserPage() = default;
  // The URL the page shows; nothing before it loads one.
  virtual std::optional<std::string> showing() const = 0;
  // Starts loading the address.
  virtual void load(const std::string& url) = 0;
  virtual void reload() = 0;
};

class BrowserPages {
 public:
  virtual ~BrowserPages() = default;
  // The session's page, made for the folder on first use.
  virtual BrowserPage& page(std::string_view session, const std::string& folder) = 0;
  // The URL the session's page shows; nothing without a page.
  virtual std::optional<std::string> showing(std::string_view session) const = 0;
  virtual void reload(std::string_view session) = 0;
  // Drops the session's page.
  virtual void remove(std::string_view session) = 0;
};

}  // namespace quv::app
