/*
 * Runs one shell command on a pseudo-terminal, mirrors it in a terminal view and settles on a
 * single outcome. Output enters through received(), which fills the view and three bounded buffers
 * and starts the silence timer that leads to checkWaiting(). A normal exit, a failed start, a stop
 * and an abandon all end in finish(), which sets outcome_ once; running() is simply the absence of
 * that value. stop() signals a live process and notes the reason, and the outcome follows when the
 * end of the process reaches ended(). Callers set onBytes before launch() if they want the output
 * from its first byte.
 */
#include "app/panes/agent_command.h"

#include <signal.h>
#include <unistd.h>

#include <QtWidgets/QApplication>

#include <algorithm>
#include <utility>

#include "app/panes/terminal_pane_texts.h"
#include "app/terminal/terminal_view.h"
#include "core/status/input_prompt.h"
#include "core/transcript/chat_display.h"
#include "engine/base/text.h"
#include "engine/foundation/terminal_text.h"

namespace quv::app {

namespace {

PtyOptions ptyOptions(const AgentCommandOptions& options) {
  PtyOptions out;
  out.timers = options.timers;
  out.registry = options.registry;
  out.keepZombie = true;  // the kill step signals the group: its id must not be reused before
  return out;
}

// Appends first and then trims the front: 1,000 bytes held plus 100 new with a limit of 1,024
// drops the oldest 76. The cut counts bytes and can split a character, so readers of these buffers
// pass them through repairUTF8().
void keepLast(std::string& buffer, std::string_view bytes, std::size_t limit) {
  buffer.append(bytes);
  if (buffer.size() > limit) buffer.erase(0, buffer.size() - limit);
}

}  // namespace

// process_ takes its options from the member options_, since the parameter has been moved from by
// then; this relies on options_ being declared before process_. The bridge's end callback never
// carries a failure text, as only launch() can report a failed start.
AgentCommand::AgentCommand(std::string command, TerminalLaunch launch, Options options,
                           std::function<void(AgentCommand&)> changed, QObject* parent)
    : QObject(parent),
      command_(std::move(command)),
      launch_(std::move(launch)),
      options_(std::move(options)),
      changed_(std::move(changed)),
      process_(ptyOptions(options_), this),
      bridge_(
          this, [this](std::string_view bytes) { received(bytes); },
          [this](const PtyEnd& end) { ended(end.exitCode, std::nullopt); }) {
  // The view starts without a parent and may later be placed in a container that deletes it. view_
  // is a QPointer that turns null then, hence the checks before each use.
  auto* view = new TerminalView();
  view->resize(TerminalView::firstFrame);
  if (options_.font) view->setTerminalFont(*options_.font);
  view_ = view;
  connect(view, &TerminalView::typed, this, [this](const QByteArray& bytes) {
    if (running()) process_.write(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  });
  connect(view, &TerminalView::sizeChanged, this, [this](int columns, int rows) {
    // The size is stored in the bridge whatever the state, because launch() takes the starting
    // rows and columns from there; the process itself is told only until the command has an
    // outcome.
    bridge_.setSize(rows, columns);
    if (running()) process_.resize(rows, columns);
  });
  connect(view, &TerminalView::bell, this, [] { QApplication::beep(); });
  bridge_.attach(process_);
}

AgentCommand::~AgentCommand() {
  if (guard_) guard_->end();
  // Both callbacks are cleared before the members are destroyed, so a late chunk or end of the
  // process can't call into a half-destroyed command.
  process_.onOutput = nullptr;
  process_.onEnd = nullptr;
  delete view_.data();
}

void AgentCommand::launch() {
  if (view_) {
    // The command as the model gave it, each further line indented under the first.
    std::string_view rest = command_;
    bool first = true;
    // Feeds one line per round: "a\nb" shows as "$ a" and then "  b". On the last round newline is
    // npos, so substr() takes all that is left.
    while (true) {
      const std::size_t newline = rest.find('\n');
      view_->feedOwnLine((first ? "$ " : "  ") + std::string(rest.substr(0, newline)));
      first = false;
      if (newline == std::string_view::npos) break;
      rest.remove_prefix(newline + 1);
    }
    bridge_.setSize(view_->rows(), view_->columns());
  }
  PtySpec spec;
  spec.program = launch_.shell;
  spec.arguments = launch_.args;
  spec.environment = launch_.environment;
  spec.directory = launch_.directory;
  spec.rows = bridge_.size().rows;
  spec.columns = bridge_.size().columns;
  auto started = process_.start(spec);
  if (!started) {
    // Ends the command inside launch() itself, so waiters and the owner are called before launch()
    // returns.
    ended(std::nullopt, started.error().describe());
    return;
  }
  const pid_t pid = process_.pid();
  // True only if the child leads its own process group and that group isn't this program's.
  // Signals go to the negative pid only then; otherwise a group signal could hit the wrong
  // processes, this one included.
  ownsGroup_ = pid > 0 && ::getpgid(pid) == pid && pid != ::getpgrp();
  if (pid > 0) {
    guard_ = std::make_unique<MemoryGuard>(pid, options_.memoryLimit.value_or(MemoryGuard::defaultLimit()),
                                           options_.guardInterval);
  }
}

void AgentCommand::received(std::string_view bytes) {
  if (bytes.empty()) return;
  if (onBytes) onBytes(bytes);
  if (view_) view_->feed(bytes);
  // Keeps the beginning of the output, unlike the two buffers below: with 4,194,300 bytes stored,
  // a chunk of 10 adds 4 and the rest is left out of the result.
  if (raw_.size() < rawLimit) raw_.append(bytes.substr(0, rawLimit - raw_.size()));
  keepLast(tail_, bytes, tailLimit);
  keepLast(recent_, bytes, recentLimit);
  // New output clears the mark at once, even if it is itself a prompt; the timer set below judges
  // it again after the next silence.
  if (isWaiting_) {
    isWaiting_ = false;
    if (changed_) changed_(*this);
  }
  // Output can still arrive after the outcome is set, for example after abandon(). It is shown and
  // stored, but no longer starts the timer.
  if (!running()) return;
  idle_ = options_.timers->after(silence, this, [this] { checkWaiting(); });
}

void AgentCommand::checkWaiting() {
  if (!running()) return;
  // The tail is repaired before it is made plain, since its first bytes may be the rest of a cut
  // character.
  const bool waiting = input_prompt::isWaiting(terminal_text::plain(text::repairUTF8(tail_)));
  if (waiting == isWaiting_) return;
  isWaiting_ = waiting;
  if (changed_) changed_(*this);
}

// An ended command answers inside this call. Otherwise each waiter has its own time-out, but the
// first to fire stops the whole command, so all waiters get the same outcome, and they get it at
// the end of the process rather than when the timer fires.
void AgentCommand::result(std::chrono::nanoseconds timeout, Done done) {
  if (outcome_) {
    done(CommandResult{outputText(), *outcome_});
    return;
  }
  auto waiter = std::make_unique<Waiter>();
  waiter->done = std::move(done);
  waiter->timeout = options_.timers->after(timeout, this, [this] { stop(outcome::TimedOut{}); });
  waiters_.push_back(std::move(waiter));
}

void AgentCommand::sendSignal(pid_t target, int signo) const {
  if (options_.signal)
    options_.signal(target, signo);
  else
    ::kill(target, signo);
}

void AgentCommand::stop(CommandOutcome reason) {
  if (outcome_) return;
  const pid_t pid = process_.pid();
  // With no process there is no end to wait for, so the command finishes here.
  if (pid <= 0) {
    finish(std::move(reason));
    return;
  }
  // The first reason stands: a cancel that follows a time-out still reports TimedOut.
  if (!stopReason_) stopReason_ = std::move(reason);
  sendSignal(ownsGroup_ ? -pid : pid, SIGTERM);
  process_.terminate();
  // A repeated stop sends SIGTERM again but doesn't push back the pending kill step.
  if (killPending_) return;
  killPending_ = true;
  kill_ = options_.timers->after(killDelay, this, [this] { killStep(); });
}

void AgentCommand::killStep() {
  killPending_ = false;
  const pid_t pid = process_.pid();
  // The child is not reaped before this step, so its group id still names its group and no other.
  if (pid > 0 && ownsGroup_) sendSignal(-pid, SIGKILL);
  if (!outcome_ && pid > 0 && ownsGroup_) sendSignal(-pid, SIGKILL);
  // If the process ended while this step was pending, ended() left it unreleased to keep its id
  // reserved, and the release falls to this line. If it is still running, ended() releases it
  // later, as killPending_ is now false.
  if (process_.ended()) process_.release();
}

// stop() gets a copy because the reason is needed again below. An earlier stop's reason wins over
// this one, and finish() does nothing if stop() has already finished the command.
void AgentCommand::abandon(CommandOutcome reason) {
  stop(reason);
  finish(stopReason_.value_or(std::move(reason)));
}

void AgentCommand::ended(std::optional<int> exitCode, const std::optional<std::string>& failure) {
  if (!killPending_) process_.release();
  if (failure) {
    if (view_) view_->feedOwnLine("[" + std::string(terminal_pane_texts::cannotStartShown) + *failure + "]");
    finish(outcome::FailedToStart{std::string(terminal_pane_texts::cannotStartResult) + *failure});
    return;
  }
  // A requested stop outranks the exit code: a program that answers SIGTERM by exiting with 0 is
  // still reported as timed out or cancelled.
  if (stopReason_) {
    finish(*stopReason_);
    return;
  }
  // Without an exit code, as after a signal nobody here asked for, the status is 128.
  finish(outcome::Exited{exitCode.value_or(128)});
}

std::string AgentCommand::statusText(const CommandOutcome& outcome) {
  using namespace terminal_pane_texts;
  if (const auto* exited = std::get_if<outcome::Exited>(&outcome)) {
    if (exited->status == 0) return std::string(endedStatus);
    return std::string(endedWithCodeBefore) + std::to_string(exited->status) + std::string(endedWithCodeAfter);
  }
  if (std::holds_alternative<outcome::FailedToStart>(outcome)) return std::string(failedStatus);
  if (std::holds_alternative<outcome::TimedOut>(outcome)) return std::string(timedOutStatus);
  return std::string(cancelledStatus);
}

void AgentCommand::finish(CommandOutcome result) {
  if (outcome_) return;
  // Set before any callback runs, so a stop() or finish() made from one returns at once and a
  // result() is answered directly.
  outcome_ = result;
  // The guard's note must be fetched before outputText() is called below, which adds it to the
  // result.
  if (guard_) {
    guard_->end();
    note_ = guard_->note();
  }
  if (note_ && view_) view_->feedOwnLine(*note_);
  idle_.stop();
  isWaiting_ = false;
  endText_ = statusText(result);
  if (view_) view_->feedOwnLine("[" + *endText_ + "]");
  const CommandResult answer{outputText(), result};
  // The list is emptied before the callbacks run, so the loop works on a vector that no callback
  // can reach.
  auto waiters = std::exchange(waiters_, {});
  for (auto& waiter : waiters) {
    waiter->timeout.stop();
    waiter->done(answer);
  }
  // The owner hears of the end last, when all waiters have their answer; AgentTerminal relies on
  // this when it discards a stopped command.
  if (changed_) changed_(*this);
}

std::string AgentCommand::outputText() const {
  return MemoryGuard::add(note_, terminal_text::plain(text::repairUTF8(raw_)));
}

std::vector<std::string> AgentCommand::lastLines() const {
  return chat_display::tailLines(text::repairUTF8(recent_), liveLines);
}

}  // namespace quv::app
