// A terminal view over real bash on a real pseudo-terminal, in a temporary home, with what the view sent to
// the program recorded.
#pragma once

#include <gtest/gtest.h>

#include <QtCore/QByteArray>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/terminal/local_terminal.h"
#include "app/terminal/terminal_view.h"
#include "engine/proc/child_group.h"
#include "support/app/event_loop.h"
#include "support/temp_dir.h"

namespace quv::app {

// Must equal the PS1 that the constructor writes into .bash_profile, since startShell() waits for
// this text to know that bash is ready.
inline constexpr const char* bashPrompt = "qp> ";

// The callbacks set up here capture this object's address, so it must stay where it was built. A
// test calls startShell() first, then type() and one of the waits.
struct BashView {
  explicit BashView(PtyOptions options = {}) : registry(std::make_unique<ChildGroups>()) {
    home.write(".bash_profile", "PS1='qp> '\nPROMPT_COMMAND=\nunset HISTFILE\n");
    // The registry pointer has to be in the options before the terminal is built from them.
    options.registry = registry.get();
    view = std::make_unique<TerminalView>();
    terminal = new LocalTerminal(*view, options);
    QObject::connect(view.get(), &TerminalView::typed, [this](const QByteArray& bytes) { sent += bytes.toStdString(); });
    LocalTerminal::Events events;
    events.ended = [this](std::optional<std::int32_t> code) { ended = code; };
    events.startFailed = [this](const std::string& reason) { failure = reason; };
    terminal->setEvents(std::move(events));
  }

  TerminalLaunch loginShell() const {
    Environment env{{"HOME", home.path().string()}, {"PATH", "/usr/bin:/bin"}, {"SHELL", "/bin/bash"},
                    {"LANG", "C.UTF-8"}};
    return TerminalLaunch::make(home.path().string(), env, std::nullopt, home.path().string());
  }
  // A failed start returns false at once instead of waiting out the minute for a prompt.
  bool startShell() { return terminal->start(loginShell()) && waitForText(bashPrompt); }

  // Everything shown: the scroll-back, then the screen.
  std::string text() const {
    // Each row gets its own line feed, so a needle such as "\n40 100\n" matches a whole row only.
    std::string out;
    const TerminalScreen& screen = view->screen();
    for (std::size_t i = 0; i < screen.scrollback().size(); ++i) out += screen.scrollback().text(i) + "\n";
    for (int r = 0; r < screen.rows(); ++r) out += screen.rowText(r) + "\n";
    return out;
  }
  bool waitForText(const std::string& needle) {
    // The echo of a typed command is part of the text too, so a needle that appears literally in
    // the command can match before the command has run.
    return test::pumpUntil([&] { return text().find(needle) != std::string::npos; }, std::chrono::seconds(60));
  }
  // Types a command line and presses Return.
  void type(const std::string& line) {
    view->sendText(line);
    view->screen().key(TerminalKey::enter);
  }
  bool waitForEnd() {
    return test::pumpUntil([&] { return ended.has_value(); }, std::chrono::seconds(60));
  }

  test::TempDir home;
  // Declared before the view and so destroyed after it, because the view's terminal was given a
  // raw pointer to it.
  std::unique_ptr<ChildGroups> registry;
  std::unique_ptr<TerminalView> view;
  LocalTerminal* terminal = nullptr;  // the view's
  std::string sent;
  // The outer optional is empty until the program ends; the inner one is the exit code, empty when
  // there is none to report.
  std::optional<std::optional<std::int32_t>> ended;
  std::string failure;
};

}  // namespace quv::app
