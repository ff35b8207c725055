/*
 * Stores scrolled-off lines in a fixed set of slots and rebuilds cells or text from their packed
 * form on request. Live lines occupy count_ slots from first_ on, wrapping at the end, and an
 * index counts from the oldest. Pushing and popping both work at the newest end, while first_
 * moves only when a full ring overwrites its oldest line or when it is cleared.
 */
#include "app/terminal/scrollback.h"

#include <algorithm>

#include "engine/base/text.h"

namespace quv::app {

// At least one slot, since the slot arithmetic divides by the number of slots.
Scrollback::Scrollback(std::size_t capacity) : lines_(std::max<std::size_t>(capacity, 1)) {}

Scrollback::Line& Scrollback::pushLine() {
  std::size_t slot;
  if (count_ < lines_.size()) {
    slot = (first_ + count_) % lines_.size();
    ++count_;
  } else {
    // With 3 slots, all used, and first_ at 2, the new line takes slot 2 and first_ wraps to 0.
    slot = first_;
    first_ = (first_ + 1) % lines_.size();
    ++dropped_;
  }
  // The slot still holds its former line, so every field is reset; the strings and vectors are
  // reused.
  Line& line = lines_[slot];
  line.text.clear();
  line.shape.clear();
  line.runs.clear();
  line.wrapped = false;
  return line;
}

// The index must be below count_; it is not checked here.
const Scrollback::Line& Scrollback::at(std::size_t index) const { return lines_[(first_ + index) % lines_.size()]; }

// Walks text, shape and runs in step, so the runs must cover as many cells as shape has bytes. A
// shape byte of 0x21 means one code point, two columns wide.
std::vector<TerminalCell> Scrollback::cellsOf(const Line& line) const {
  std::vector<TerminalCell> cells(line.shape.size());
  std::size_t offset = 0;
  std::size_t run = 0;
  std::uint32_t leftInRun = line.runs.empty() ? 0 : line.runs[0].cells;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    TerminalCell& cell = cells[i];
    cell.count = line.shape[i] & 0x0f;
    cell.width = line.shape[i] >> 4;
    for (int k = 0; k < cell.count && offset < line.text.size(); ++k) {
      text::ScalarAt s = text::scalarAt(line.text, offset);
      cell.codePoints[k] = s.scalar;
      offset += s.length;
    }
    while (leftInRun == 0 && run + 1 < line.runs.size()) leftInRun = line.runs[++run].cells;
    cell.style = line.runs[run].style;
    --leftInRun;
  }
  return cells;
}

bool Scrollback::pop(TerminalCell* cells, int count, const TerminalCell& blank) {
  if (count_ == 0) return false;
  std::size_t slot = (first_ + count_ - 1) % lines_.size();
  std::vector<TerminalCell> line = cellsOf(lines_[slot]);
  // dropped_ stays as it is, so the remaining lines keep their numbers and the next pushed line
  // takes this one's.
  --count_;
  for (int i = 0; i < count; ++i) cells[i] = i < static_cast<int>(line.size()) ? line[i] : blank;
  return true;
}

std::vector<TerminalCell> Scrollback::line(std::size_t index) const { return cellsOf(at(index)); }

std::string Scrollback::text(std::size_t index) const {
  const Line& line = at(index);
  std::string out;
  std::size_t offset = 0;
  for (std::uint8_t shape : line.shape) {
    int n = shape & 0x0f;
    if (n == 0) {
      // The right half of a wide character has no text of its own; other blanks read as a space.
      if (shape >> 4 != 0) out.push_back(' ');
      continue;
    }
    std::size_t start = offset;
    for (int k = 0; k < n && offset < line.text.size(); ++k) offset += text::scalarAt(line.text, offset).length;
    out.append(line.text, start, offset - start);
  }
  return out;
}

void Scrollback::clear() {
  // Counting the cleared lines as dropped keeps later lines from reusing their numbers.
  dropped_ += count_;
  first_ = 0;
  count_ = 0;
}

}  // namespace quv::app
