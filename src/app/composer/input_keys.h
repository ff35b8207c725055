// The keys the message input offers to its owner, and the owner's answers. Plain values, so the composer's
// rules can be tested without widgets.
#pragma once

#include <cstddef>
#include <string>
#include <variant>

namespace quv::app {

// Offered in this order of cases: the arrows, Tab, a plain Return, Escape, the two deletes.
enum class InputKey { up, down, tab, enter, escape, backspace, del };

// Tab or → in an empty input takes the suggestion; Escape drops it.
enum class SuggestionKey { accept, dismiss };

// The owner's answer to a key.
struct KeyAnswer {
  // Replace the whole text and put the caret at `caret` (UTF-16 units; past the end means the end).
  struct Edit {
    std::string text;
    std::size_t caret = 0;
  };
  // Not handled: the input goes on with its own handling.
  struct Pass {};
  // Consumed: nothing more happens.
  struct Handled {};
  std::variant<Pass, Handled, Edit> value;

  static KeyAnswer pass() { return {Pass{}}; }
  static KeyAnswer handled() { return {Handled{}}; }
  static KeyAnswer edit(std::string text, std::size_t caret) { return {Edit{std::move(text), caret}}; }
};

}  // namespace quv::app
