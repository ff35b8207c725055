// AgentCommand: one Bash command of the agent, run by /bin/bash -c on a pseudo-terminal in a terminal view of
// its own, where the user sees it and types into it. It captures the output (the first 4 MiB for the result,
// the last 1 KiB for prompt detection, the last 8 KiB for the live preview), marks itself waiting when the
// output has been quiet for 0.6 s on a prompt-like last line, stops its process group on a time-out or a
// cancel (SIGTERM, SIGKILL 2 s later) and hands every waiter the plain output and the outcome once the
// process has ended. GUI thread only.
#pragma once

#include <sys/types.h>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QFont>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/runtime/main_timers.h"
#include "app/panes/process_bridge.h"
#include "app/terminal/pty_process.h"
#include "app/terminal/terminal_view.h"
#include "core/status/terminal_launch.h"
#include "engine/proc/child_group.h"
#include "engine/proc/command_outcome.h"
#include "engine/proc/memory_guard.h"

namespace quv::app {



struct AgentCommandOptions {
  MainTimers* timers = nullptr;  // the silence timer, the time-out and the kill step; required
  ChildGroups* registry = nullptr;  // nothing: ChildGroups::shared()
  // The memory the command's process tree may use; nothing: MemoryGuard::defaultLimit().
  std::optional<std::uint64_t> memoryLimit;
  std::chrono::nanoseconds guardInterval = std::chrono::seconds(1);
  // kill(2) for the stop's signals (a negative target is a group); nothing: ::kill. Tests record them.
  std::function<void(pid_t target, int signo)> signal;
  std::optional<QFont> font;  // the terminal font; nothing: the view's own
};

class AgentCommand final : public QObject {
 public:
  using Options = AgentCommandOptions;
  using Done = std::function<void(const CommandResult&)>;

  static constexpr std::size_t rawLimit = 4'194'304;
  static constexpr std::size_t tailLimit = 1'024;
  static constexpr std::size_t recentLimit = 8'192;
  static constexpr std::chrono::milliseconds silence{600};
  static constexpr std::chrono::seconds killDelay{2};
  static constexpr std::size_t liveLines = 3;

  // `changed` tells the owner that the waiting mark or the state changed.
  AgentCommand(std::string command, TerminalLaunch launch, Options options,
               std::function<void(AgentCommand&)> changed, QObject* parent = nullptr);
  // The view goes with the command, wherever it is shown; a process still running is killed.
  ~AgentCommand() override;

  // Every non-empty output chunk, before it reaches the view.
  std::function<void(std::string_view bytes)> onBytes;

  // Writes the header line and starts the program; a failed start ends the command at once.
  void launch();
  // Calls `done` once with the result: at once when the command has ended, else at its end. From now on,
  // `timeout` stops the command as timed out.
  void result(std::chrono::nanoseconds timeout, Done done);
  // Asks the program to stop; the command ends when the process does, reporting the first reason asked.
  void stop(CommandOutcome reason);
  // Ends the command now with `reason` (after a stop), without waiting for the process: at quit, when no
  // event loop may be left to see the process end.
  void abandon(CommandOutcome reason);

  // Output of the program, in arrival order.
  void received(std::string_view bytes);
  // Re-judges the waiting mark from the last output.
  void checkWaiting();
  // The process's end: its exit code (none after a signal), or why it could not start.
  void ended(std::optional<int> exitCode, const std::optional<std::string>& failure);

  const std::string& command() const { return command_; }
  const TerminalLaunch& launchInfo() const { return launch_; }
  // Nothing once Qt has deleted it with a container it was placed in.
  TerminalView* view() const { return view_.data(); }
  bool running() const { return !outcome_.has_value(); }
  bool isWaiting() const { return isWaiting_; }
  // The status text of an ended command ("끝남", "중지됨", …); nothing while it runs.
  const std::optional<std::string>& endText() const { return endText_; }
  const std::optional<CommandOutcome>& outcome() const { return outcome_; }
  pid_t pid() const { return process_.pid(); }
  std::size_t rawSize() const { return raw_.size(); }
  // The last lines of the live preview, plain.
  std::vector<std::string> lastLines() const;
  // The result text: the first 4 MiB of output, plain, with the memory guard's note.
  std::string outputText() const;
  // The status text of an outcome.
  static std::string statusText(const CommandOutcome& outcome);

 private:
  struct Waiter {
    Done done;
    MainTimer timeout;
  };
  void finish(CommandOutcome outcome);
  void killStep();
  void sendSignal(pid_t target, int signo) const;

  std::string command_;
  TerminalLaunch launch_;
  Options options_;
  std::function<void(AgentCommand&)> changed_;
  QPointer<TerminalView> view_;
  PtyProcess process_;
  ProcessBridge bridge_;
  std::unique_ptr<MemoryGuard> guard_;
  std::optional<std::string> note_;
  std::string raw_;
  std::string tail_;
  std::string recent_;
  std::optional<CommandOutcome> stopReason_;
  std::optional<CommandOutcome> outcome_;
  std::optional<std::string> endText_;
  std::vector<std::unique_ptr<Waiter>> waiters_;
  MainTimer idle_;
  MainTimer kill_;
  bool killPending_ = false;
  bool ownsGroup_ = false;
  bool isWaiting_ = false;
};

}  // namespace quv::app
