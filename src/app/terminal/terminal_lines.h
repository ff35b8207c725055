// The scroll-back and the screen as one list of lines, numbered from the first line ever kept: a line keeps its
// number while it moves from the screen into the scroll-back, so a view or a selection can hold on to it while
// output flows.
#pragma once

#include <cstdint>
#include <vector>

#include "app/terminal/terminal_cell.h"

namespace quv::app {

class TerminalScreen;

class TerminalLines {
 public:
  explicit TerminalLines(const TerminalScreen& screen) : screen_(screen) {}

  // The number of the oldest line kept, and one past the screen's last row.
  std::int64_t first() const;
  std::int64_t end() const;
  // The number of the screen's first row.
  std::int64_t screenTop() const;
  int columns() const;

  // The cells of line `line` (a scroll-back line without its trailing blanks); none for a line not kept.
  void cells(std::int64_t line, std::vector<TerminalCell>& out) const;
  // Whether the line is filled to its last column, so that its text likely goes on in the next line.
  bool wrapped(std::int64_t line) const;

 private:
  const TerminalScreen& screen_;
};

}  // namespace quv::app
