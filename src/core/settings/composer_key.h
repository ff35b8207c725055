// ComposerKey: what the Return key does in the message composer.
#pragma once

namespace quv::composer_key {

enum class Action { send, newLine, passThrough };

// An input method that is composing text gets the key; Shift or Alt adds a line; else the message is sent
// when it can be, and the key passes through when it cannot.
constexpr Action returnPressed(bool shift, bool alt, bool composing, bool canSend) {
  if (composing) return Action::passThrough;
  if (shift || alt) return Action::newLine;
  return canSend ? Action::send : Action::passThrough;
}

}  // namespace quv::composer_key
