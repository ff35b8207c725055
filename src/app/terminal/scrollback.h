// The lines that scrolled off the top of the screen, newest last: a bounded ring that keeps each line as its
// UTF-8 text, one shape byte per cell and runs of equal style, far smaller than a row of full cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/terminal/terminal_cell.h"

namespace quv::app {

class Scrollback {
 public:
  static constexpr std::size_t defaultCapacity = 10'000;
  explicit Scrollback(std::size_t capacity = defaultCapacity);

  std::size_t size() const { return count_; }
  std::size_t capacity() const { return lines_.size(); }
  // Lines that left the ring at its old end (overwritten when full, or cleared) since it was made: line
  // `index` is the `dropped() + index`-th line ever kept, a number that stays with it while it is kept.
  std::uint64_t dropped() const { return dropped_; }

  // A line as kept: every cell's code points in UTF-8, one shape byte per cell (code point count in the low
  // four bits, width in the high four; a wide character's right half has neither) and runs of equal style.
  struct Run {
    std::uint32_t cells;
    TerminalStyle style;
  };
  struct Line {
    std::string text;
    std::vector<std::uint8_t> shape;
    std::vector<Run> runs;
    bool wrapped = false;  // filled to the last column: its text likely goes on in the next line
  };
  // The newest line, empty, for the caller to fill without the blank cells at its end (the screen writes the
  // emulator's cells straight into it); the oldest line goes when full.
  Line& pushLine();
  // Takes the newest line back into `cells` (padded with blanks in `blank`'s style); false when empty.
  bool pop(TerminalCell* cells, int count, const TerminalCell& blank);
  // Line `index`, 0 the oldest, as cells (without trailing blanks).
  std::vector<TerminalCell> line(std::size_t index) const;
  // Line `index` as text: the code points of every cell, a space for a blank one.
  std::string text(std::size_t index) const;
  bool wrapped(std::size_t index) const { return at(index).wrapped; }
  void clear();

 private:
  const Line& at(std::size_t index) const;
  std::vector<TerminalCell> cellsOf(const Line& line) const;

  std::vector<Line> lines_;
  std::size_t first_ = 0;
  std::size_t count_ = 0;
  std::uint64_t dropped_ = 0;
};

}  // namespace quv::app
