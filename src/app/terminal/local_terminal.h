// A local terminal: a program on a pseudo-terminal shown in a terminal view. The program's output is fed to
// the view, the view's typed bytes and query answers go to the program, its size follows the view's, and the
// end (with its exit code, none after a signal, written into the view as a line of the app's own) and a failed
// start are reported. It belongs to its view and goes with it wherever the view is moved. Shell tabs use it.
#pragma once

#include <QtCore/QObject>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "app/terminal/pty_process.h"
#include "core/status/terminal_launch.h"

namespace quv::app {

class TerminalView;

class LocalTerminal final : public QObject {
 public:
  struct Events {
    std::function<void(std::optional<std::int32_t> exitCode)> ended;
    std::function<void(const std::string& reason)> startFailed;  // LaunchError's text
  };

  // A child of `view`.
  explicit LocalTerminal(TerminalView& view, PtyProcess::Options options = {});
  // With its view, after the view's screen is gone: the process ends without reaching it.
  ~LocalTerminal() override;

  void setEvents(Events events) { events_ = std::move(events); }

  // Starts the program at the view's size.
  std::expected<void, LaunchError> start(const TerminalLaunch& launch);
  void terminate() { process_.terminate(); }

  TerminalView& view() { return view_; }
  PtyProcess& process() { return process_; }

 private:
  TerminalView& view_;
  Events events_;
  PtyProcess process_;
};

}  // namespace quv::app
