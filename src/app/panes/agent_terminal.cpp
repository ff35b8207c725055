/*
 * Holds a session's current command and retires the one before it when a new one starts. start()
 * stops the old command, parks it in stopping_ if it is still running, and wires the new one
 * before launching it. commandChanged() hears from current and parked commands alike, while
 * output() takes bytes from the current one only. terminate() abandons them all without waiting
 * for their processes.
 */
#include "app/panes/agent_terminal.h"

#include <QtCore/QPointer>

#include <algorithm>
#include <utility>

#include "app/terminal/terminal_view.h"
#include "core/status/terminal_launch.h"
#include "engine/base/text.h"

namespace quv::app {

AgentTerminal::AgentTerminal(AgentTerminalSetup setup, QObject* parent) : QObject(parent), setup_(std::move(setup)) {}

AgentTerminal::~AgentTerminal() = default;

AgentCommand& AgentTerminal::start(const std::string& command, const std::filesystem::path& cwd,
                                   const SandboxProfile* sandbox, std::span<const std::string> settingKeys,
                                   bool readOnly) {
  if (current_) {
    current_->stop(outcome::Cancelled{});
    // stop() ends a command without a process at once; such a command isn't parked but destroyed
    // by the reset() below.
    if (current_->running()) stopping_.push_back(std::move(current_));
    current_.reset();
  }
  TerminalLaunch launch =
      TerminalLaunch::agentCommand(command, cwd.string(), setup_.environment, setup_.home, sandbox, settingKeys, readOnly);
  // Callbacks hold a QPointer, so a command that outlives this object calls into nothing.
  QPointer<AgentTerminal> self(this);
  current_ = std::make_unique<AgentCommand>(command, std::move(launch), setup_.command,
                                            [self](AgentCommand& changed) {
                                              if (self) self->commandChanged(changed);
                                            });
  // Drops a split character left by the previous command, which would otherwise be joined to the
  // new one's first bytes.
  carry_.clear();
  AgentCommand* made = current_.get();
  made->onBytes = [self, made](std::string_view bytes) {
    // A parked command may still print while it shuts down; comparing pointers keeps that out of
    // the new command's text.
    if (self && self->current_.get() == made) self->output(bytes);
  };
  waiting_ = false;
  // Comes after current_ is set because a failed start reports its end from inside this call. The
  // returned command may therefore have ended already.
  made->launch();
  emit changed();
  return *made;
}

void AgentTerminal::output(std::string_view bytes) {
  if (!onOutput) return;
  carry_.append(bytes);
  // Passes on whole characters only: if a chunk ends with C3, the first byte of "é", that byte
  // stays in carry_ until A9 arrives.
  const std::size_t complete = text::completeUTF8Prefix(carry_);
  if (complete == 0) return;
  std::string text = text::repairUTF8(std::string_view(carry_).substr(0, complete));
  carry_.erase(0, complete);
  onOutput(text);
}

void AgentTerminal::commandChanged(AgentCommand& command) {
  if (&command != current_.get()) {
    // A stopped command has ended: its callers have their results, so it can go (not from inside its call).
    if (!command.running()) {
      const auto found = std::ranges::find_if(stopping_, [&](const auto& c) { return c.get() == &command; });
      if (found != stopping_.end()) {
        // release() empties the unique_ptr, so the erase() below doesn't delete the command whose
        // callback is still running; the event loop deletes it later.
        found->release()->deleteLater();
        stopping_.erase(found);
      }
    }
    return;
  }
  if (command.isWaiting() != waiting_) {
    waiting_ = command.isWaiting();
    // Called on the change from not waiting to waiting, not on the way back.
    if (waiting_ && onWaiting) onWaiting();
  }
  emit changed();
}

std::vector<std::string> AgentTerminal::runningLines(const std::string& command) const {
  if (!current_ || !current_->running() || current_->command() != command) return {};
  return current_->lastLines();
}

void AgentTerminal::setFont(const QFont& font) {
  setup_.command.font = font;
  if (current_ && current_->view()) current_->view()->setTerminalFont(font);
}

void AgentTerminal::stopCurrent() {
  if (current_) current_->stop(outcome::Cancelled{});
}

void AgentTerminal::terminate() {
  if (current_) current_->abandon(outcome::Cancelled{});
  // abandon() calls back into commandChanged(), which erases from stopping_. Looping over a list
  // taken out of the member keeps that from disturbing the loop, and the commands are destroyed
  // when this function returns.
  auto stopping = std::exchange(stopping_, {});
  for (const auto& command : stopping) command->abandon(outcome::Cancelled{});
  waits_->cancelAllAndClose();
}

}  // namespace quv::app
