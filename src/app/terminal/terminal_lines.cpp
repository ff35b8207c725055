/*
 * Maps lasting line numbers onto the scroll-back and the live screen, keeping no state of its own,
 * so the numbers follow each change of the screen.
 */
#include "app/terminal/terminal_lines.h"

#include "app/terminal/terminal_screen.h"

namespace quv::app {

// With 100 lines dropped, 50 kept and 24 rows, first() is 100, screenTop() 150 and end() 174.
std::int64_t TerminalLines::first() const { return static_cast<std::int64_t>(screen_.scrollback().dropped()); }

std::int64_t TerminalLines::screenTop() const {
  return first() + static_cast<std::int64_t>(screen_.scrollback().size());
}

std::int64_t TerminalLines::end() const { return screenTop() + screen_.rows(); }

int TerminalLines::columns() const { return screen_.columns(); }

void TerminalLines::cells(std::int64_t line, std::vector<TerminalCell>& out) const {
  out.clear();
  if (line < first() || line >= end()) return;
  if (line < screenTop()) {
    out = screen_.scrollback().line(static_cast<std::size_t>(line - first()));
    return;
  }
  // Screen rows come at full width, blanks included, unlike scroll-back lines.
  screen_.rowCells(static_cast<int>(line - screenTop()), out);
}

bool TerminalLines::wrapped(std::int64_t line) const {
  if (line < first() || line >= end()) return false;
  if (line < screenTop()) return screen_.scrollback().wrapped(static_cast<std::size_t>(line - first()));
  return screen_.rowWrapped(static_cast<int>(line - screenTop()));
}

}  // namespace quv::app
