/*
 * Turns an anchor point and a moving head point into an ordered range of cell boundaries, and that
 * range into text. start() stores the anchor and the unit, then both start() and extend() go
 * through update(), which works out both ends afresh from anchor and head. A drag can therefore
 * turn back across its start without leaving anything behind. text() reads only the stored range
 * and the lines it is given.
 */
#include "app/terminal/terminal_selection.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/text.h"

namespace quv::app {

namespace {

// Only the first code point decides, so combining marks do not split a word. A cell with no code
// points ends a word just as a delimiter does.
bool isWordCell(const TerminalCell& cell) {
  if (cell.width == 0) return true;  // the right half of a wide character goes with its left half
  if (cell.count == 0) return false;
  const char32_t c = cell.codePoints[0];
  static constexpr std::u32string_view delimiters = U" \t\"'`()[]{}<>|;,\u00a0\u3000";
  return delimiters.find(c) == std::u32string_view::npos;
}

// The word around cell `column`, as boundaries; the cell alone when it is no word character.
std::pair<int, int> wordAround(const std::vector<TerminalCell>& cells, int column) {
  const int size = static_cast<int>(cells.size());
  if (column >= size) return {column, column + 1};
  if (!isWordCell(cells[static_cast<std::size_t>(column)])) return {column, column + 1};
  // With "ls foo.txt" and column 5, the loops stop at the space and at the blank after the text,
  // giving {3, 10}; the dot is no delimiter.
  int first = column;
  while (first > 0 && isWordCell(cells[static_cast<std::size_t>(first - 1)])) --first;
  int last = column + 1;
  while (last < size && isWordCell(cells[static_cast<std::size_t>(last)])) ++last;
  return {first, last};
}

bool isRightHalf(const std::vector<TerminalCell>& cells, int column) {
  return column > 0 && column < static_cast<int>(cells.size()) && cells[static_cast<std::size_t>(column)].width == 0;
}

}  // namespace

void TerminalSelection::start(TerminalPoint at, Unit unit, const TerminalLines& lines) {
  unit_ = unit;
  anchor_ = at;
  active_ = true;
  update(at, lines);
}

void TerminalSelection::extend(TerminalPoint at, const TerminalLines& lines) {
  if (active_) update(at, lines);
}

void TerminalSelection::update(TerminalPoint head, const TerminalLines& lines) {
  const int columns = lines.columns();
  std::vector<TerminalCell> cells;
  switch (unit_) {
    case Unit::cell:
      begin_ = std::min(anchor_, head);
      end_ = std::max(anchor_, head);
      break;
    case Unit::word: {
      lines.cells(anchor_.line, cells);
      const auto [anchorFirst, anchorLast] = wordAround(cells, anchor_.column);
      lines.cells(head.line, cells);
      const auto [headFirst, headLast] = wordAround(cells, head.column);
      // Points compare by line, then by column. With the anchor's word at 10 to 14 and the head's
      // at 3 to 6, the range is 3 to 14, so the anchor's word stays whole in either direction.
      if (head < anchor_) {
        begin_ = {head.line, headFirst};
        end_ = {anchor_.line, anchorLast};
      } else {
        begin_ = {anchor_.line, anchorFirst};
        end_ = {head.line, headLast};
      }
      break;
    }
    case Unit::line:
      begin_ = {std::min(anchor_.line, head.line), 0};
      end_ = {std::max(anchor_.line, head.line), columns};
      break;
  }
  // A wide character is selected whole or not at all.
  lines.cells(begin_.line, cells);
  // For a wide character in cells 4 and 5, boundary 5 lies inside it: a begin moves to 4, an end
  // to 6.
  if (isRightHalf(cells, begin_.column)) --begin_.column;
  lines.cells(end_.line, cells);
  if (isRightHalf(cells, end_.column)) ++end_.column;
}

std::string TerminalSelection::text(const TerminalLines& lines) const {
  std::string out;
  if (empty()) return out;
  std::vector<TerminalCell> cells;
  // When the first selected line is no longer kept, the loop starts on a later line, which is then
  // taken from column 0.
  const std::int64_t from = std::max(begin_.line, lines.first());
  const std::int64_t to = std::min(end_.line, lines.end() - 1);
  for (std::int64_t line = from; line <= to; ++line) {
    lines.cells(line, cells);
    const int size = static_cast<int>(cells.size());
    const int first = line == begin_.line ? begin_.column : 0;
    const int last = line == end_.line ? std::min(end_.column, size) : size;
    std::string piece;
    for (int c = first; c < last; ++c) {
      const TerminalCell& cell = cells[static_cast<std::size_t>(c)];
      if (cell.width == 0) continue;
      if (cell.count == 0) {
        piece.push_back(' ');
        continue;
      }
      for (int k = 0; k < cell.count; ++k) text::appendScalar(piece, cell.codePoints[k]);
    }
    // A row holding fewer cells than the current columns is not joined, even if it counts as
    // wrapped.
    const bool joined = line != to && lines.wrapped(line) && last >= lines.columns();
    if (!joined) {
      const std::size_t kept = piece.find_last_not_of(' ');
      piece.resize(kept == std::string::npos ? 0 : kept + 1);
    }
    out += piece;
    if (line != to && !joined) out.push_back('\n');
  }
  return out;
}

}  // namespace quv::app
