// What the model asks of the terminal and browser panes of the window: a session's shell tabs and its agent
// terminal, and the browser page kept per session. The pane stores implement these; without them (tests,
// start-up) the model sees no terminals and no pages. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/session/session_meta.h"
#include "engine/proc/command_runner.h"

namespace quv::app {

class TerminalPanes {
 public:
  virtual ~TerminalPanes() = default;
  // The session's shell tabs whose shell has not ended.
  virtual int runningShellCount(std::string_view session) const = 0;
  // Ends and forgets every terminal of the session; its running agent command ends cancelled.
  virtual void closeAll(std::string_view session) = 0;
  // Ends every shell and agent command of every session (at quit); waiting Bash calls return at once.
  virtual void terminateAll() = 0;
  // The runner through which the session's Bash commands run visibly in its agent terminal (made on first
  // use), without the key variables `settingKeys` names.
  virtual std::shared_ptr<CommandRunner> commandRunner(std::string_view session,
                                                       std::vector<std::string> settingKeys) = 0;
  // Receives each output chunk of the session's agent commands as text (nothing: no longer).
  virtual void setAgentOutput(std::string_view session, std::function<void(const std::string& text)> output) = 0;
  // Brings the session's agent terminal to the front.
  virtual void showAgent(std::string_view session) = 0;
  // Types the line and Return into the session's shell and brings the terminal forward.
  virtual void run(const std::string& /*line*/, const SessionMeta& /*session*/) {}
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
