// TerminalShell: one user shell tab: the user's login shell in the session's folder (the home folder when the
// folder is missing, said in the first line), running in a terminal view of its own. It keeps the title the
// shell's programs set and, once the shell has ended or could not start, its end text. GUI thread only.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QFont>

#include <functional>
#include <optional>
#include <string>

#include "app/terminal/pty_process.h"
#include "app/terminal/terminal_view.h"
#include "core/status/terminal_launch.h"
#include "engine/proc/process_spawn.h"

namespace quv::app {

class LocalTerminal;


struct TerminalShellSetup {
  Environment environment;  // this process's; the shell is the user's own, keys and all
  std::string home;
  std::optional<std::string> accountShell;  // the account's login shell; nothing when unknown
  PtyOptions pty;
  std::optional<QFont> font;
};

class TerminalShell final : public QObject {
 public:
  // Starts the shell. `changed` is called when the title or the end changes.
  TerminalShell(const std::string& cwd, const TerminalShellSetup& setup, std::function<void()> changed,
                QObject* parent = nullptr);
  // The view goes with the shell; a shell still running is killed.
  ~TerminalShell() override;

  // Nothing once Qt has deleted it with a container it was placed in.
  TerminalView* view() const { return view_.data(); }
  const TerminalLaunch& launch() const { return launch_; }
  const std::string& title() const { return title_; }
  const std::optional<std::string>& endedMessage() const { return endedMessage_; }
  bool running() const { return !endedMessage_.has_value(); }
  pid_t pid() const;

  // Ends the shell: SIGHUP to its group, what is left of its session killed after a grace.
  void terminate();
  // Replaces the callback of the title and the end.
  void setChanged(std::function<void()> changed) { changed_ = std::move(changed); }
  // Text sent to the shell as if typed.
  void type(std::string_view text);

 private:
  TerminalLaunch launch_;
  QPointer<TerminalView> view_;
  LocalTerminal* terminal_ = nullptr;  // the view's child
  std::function<void()> changed_;
  std::string title_;
  std::optional<std::string> endedMessage_;
};

// The login shell of the current user's account record, or nothing.
std::optional<std::string> accountShell();

}  // namespace quv::app
