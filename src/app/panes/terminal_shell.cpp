/*
 * Runs one login shell in a terminal view and turns its events into a title and an end text. The
 * constructor builds the view, wires the callbacks, then starts the process; each later change is
 * stored first and then announced through changed_. An empty end text is what running() reads as
 * still running.
 */
#include "app/panes/terminal_shell.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "app/panes/terminal_pane_texts.h"
#include "app/terminal/local_terminal.h"
#include "app/terminal/terminal_view.h"

namespace quv::app {

std::optional<std::string> accountShell() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system states no limit; the buffer is then 16,384 bytes.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16'384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without a record is no error to getpwuid_r: it returns 0 and leaves found null, hence
  // both tests.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  if (found->pw_shell == nullptr || *found->pw_shell == '\0') return std::nullopt;
  return std::string(found->pw_shell);
}

TerminalShell::TerminalShell(const std::string& cwd, const TerminalShellSetup& setup, std::function<void()> changed,
                             QObject* parent)
    : QObject(parent),
      launch_(TerminalLaunch::make(cwd, setup.environment, setup.accountShell, setup.home)),
      changed_(std::move(changed)) {
  auto* view = new TerminalView();
  view->resize(TerminalView::firstFrame);
  if (setup.font) view->setTerminalFont(*setup.font);
  view_ = view;
  terminal_ = new LocalTerminal(*view, setup.pty);
  QPointer<TerminalShell> self(this);
  connect(view, &TerminalView::titleChanged, this, [this](const QString& title) {
    title_ = title.toStdString();
    if (changed_) changed_();
  });
  LocalTerminal::Events events;
  // The events hold a guarded pointer, so one that arrives after this object is gone does nothing.
  events.ended = [self](std::optional<std::int32_t> exitCode) {
    if (!self) return;
    self->endedMessage_ = TerminalLaunch::endedMessage(exitCode);
    if (self->changed_) self->changed_();
  };
  events.startFailed = [self](const std::string&) {
    if (!self) return;
    self->endedMessage_ = std::string(terminal_pane_texts::shellCannotStart);
    if (self->changed_) self->changed_();
  };
  terminal_->setEvents(std::move(events));
  // Fed before the start, so the line stands above the shell's own output.
  if (launch_.folderMissing) view->feedOwnLine(std::string(terminal_pane_texts::folderMissing) + cwd);
  (void)terminal_->start(launch_);
}

TerminalShell::~TerminalShell() {
  // Dropped first, so that nothing reported while the view goes down reaches the owner. The view's
  // pointer is null if a container already deleted it, and deleting null does nothing.
  changed_ = nullptr;
  delete view_.data();
}

// terminal_ is the view's child and dies with it, so the view is tested before terminal_ is
// touched.
pid_t TerminalShell::pid() const { return view_ ? terminal_->process().pid() : -1; }

void TerminalShell::terminate() {
  if (view_ && running()) terminal_->terminate();
}

void TerminalShell::type(std::string_view text) {
  if (view_) view_->sendText(text);
}

}  // namespace quv::app
