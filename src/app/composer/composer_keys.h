// What the composer does with each key the message input offers, as three tables: one while the slash menu
// is open, one while the @-menu is open, and the general one. The first table whose menu is open decides; a
// row that says goOn hands the key to the next table.
#pragma once

#include <algorithm>
#include <array>
#include <optional>

#include "app/composer/input_keys.h"

namespace quv::app::composer_keys {

enum class Step {
  goOn,            // the next table decides
  pass,            // the input's own handling
  previous,        // the highlight one row up, from the first row to the last
  next,            // the highlight one row down, from the last row to the first
  complete,        // the highlighted row goes into the text
  runOrComplete,   // a complete command line goes on to be run; anything else is completed
  dismiss,         // the menu stays hidden until the text changes
  deleteBack,      // a long paste's placeholder or an image's mark before the caret goes as one unit
  deleteForward,   // the same after the caret
  historyBack,     // one entry older in the input history
  historyForward,  // one entry newer, past the newest the draft
};

struct Row {
  InputKey key;
  Step step;
};

using Table = std::array<Row, 7>;

inline constexpr Table slashMenu = {{
    {InputKey::up, Step::previous},
    {InputKey::down, Step::next},
    {InputKey::tab, Step::complete},
    {InputKey::enter, Step::runOrComplete},
    {InputKey::escape, Step::dismiss},
    {InputKey::backspace, Step::goOn},
    {InputKey::del, Step::goOn},
}};

// With no hits the arrows go on and Tab and Return are not taken (Return then sends).
inline constexpr Table atMenu = {{
    {InputKey::up, Step::previous},
    {InputKey::down, Step::next},
    {InputKey::tab, Step::complete},
    {InputKey::enter, Step::complete},
    {InputKey::escape, Step::dismiss},
    {InputKey::backspace, Step::goOn},
    {InputKey::del, Step::goOn},
}};

inline constexpr Table general = {{
    {InputKey::backspace, Step::deleteBack},
    {InputKey::del, Step::deleteForward},
    {InputKey::up, Step::historyBack},
    {InputKey::down, Step::historyForward},
    {InputKey::tab, Step::pass},
    {InputKey::enter, Step::pass},
    {InputKey::escape, Step::pass},
}};

constexpr Step step(const Table& table, InputKey key) {
  const auto* row = std::ranges::find(table, key, &Row::key);
  return row == table.end() ? Step::pass : row->step;
}

}  // namespace quv::app::composer_keys
