// A local terminal: a program on a pseudo-terminal wired to a screen. The program's output feeds the
// screen, the screen's key bytes and query answers go to the program, and the title, the bell, the end
// (with its exit code, none after a signal) and a failed start are reported. Shell tabs use it.
#pragma once

#include <QtCore/QObject>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "app/terminal/pty_process.h"
#include "app/terminal/terminal_screen.h"
#include "core/status/terminal_launch.h"

namespace quv::app {

class LocalTerminal final : public QObject {
 public:
  struct Events {
    std::function<void(const std::string&)> titleChanged;
    std::function<void()> bell;
    std::function<void(const ScreenDamage&)> damaged;
    std::function<void(std::optional<std::int32_t> exitCode)> ended;
    std::function<void(const std::string& reason)> startFailed;  // LaunchError's text
  };

  LocalTerminal(int rows, int columns, PtyProcess::Options options = {}, QObject* parent = nullptr);

  void setEvents(Events events) { events_ = std::move(events); }

  std::expected<void, LaunchError> start(const TerminalLaunch& launch);

  // The screen and the terminal together; no re-wrapping of lines.
  void resize(int rows, int columns);
  void terminate() { process_.terminate(); }

  TerminalScreen& screen() { return screen_; }
  PtyProcess& process() { return process_; }

 private:
  Events events_;
  TerminalScreen screen_;
  PtyProcess process_;
};

}  // namespace quv::app
