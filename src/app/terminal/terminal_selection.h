// The text the user selected with the mouse, over the scroll-back and the screen as one list of lines: by cell
// (a drag), by word (a double click) or by line (a triple click), and the text a copy gives.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

#include "app/terminal/terminal_lines.h"

namespace quv::app {

// A place in the lines: `column` is a cell, or, for a range's ends, the boundary before that cell (0 to the
// columns).
struct TerminalPoint {
  std::int64_t line = 0;
  int column = 0;
  auto operator<=>(const TerminalPoint&) const = default;
};

class TerminalSelection {
 public:
  enum class Unit { cell, word, line };

  // Starts at `at`: for `cell` the boundary nearest the mouse, for `word` and `line` the cell under it.
  void start(TerminalPoint at, Unit unit, const TerminalLines& lines);
  // Moves the free end to `at` (the same kind of place as `start` took); the start's word or line stays whole.
  void extend(TerminalPoint at, const TerminalLines& lines);
  void clear() { begin_ = end_ = {}; active_ = false; }

  Unit unit() const { return unit_; }
  bool empty() const { return begin_ == end_; }
  // The range, ordered, as boundaries: [begin, end).
  TerminalPoint begin() const { return begin_; }
  TerminalPoint end() const { return end_; }
  bool contains(std::int64_t line, int column) const {
    const TerminalPoint p{line, column};
    return !empty() && begin_ <= p && p < end_;
  }

  // The selected text: each wide character once, trailing blanks of every line dropped, a line filled to its
  // end joined with the next one, other lines ended by "\n". Lines no longer kept are skipped.
  std::string text(const TerminalLines& lines) const;

 private:
  void update(TerminalPoint head, const TerminalLines& lines);

  Unit unit_ = Unit::cell;
  TerminalPoint anchor_;
  TerminalPoint begin_;
  TerminalPoint end_;
  bool active_ = false;
};

}  // namespace quv::app
