// The cells of the terminal's screen as the emulator's state layer writes them: a primary and an alternate
// buffer, each a block of rows reached through a row map, so that scrolling whole rows renumbers rows instead
// of moving their cells. Colours stay as the emulator names them (indexed or RGB) and are resolved when read,
// so a new palette reaches cells already drawn.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace quv::app {

// The look a cell is drawn with. Plain bytes, so that two pens compare with memcmp.
struct GridPen {
  enum Flag : std::uint8_t { bold = 1, italic = 2, blink = 4, reverse = 8, strike = 16, protectedCell = 32 };
  VTermColor foreground{};
  VTermColor background{};
  std::uint8_t flags = 0;
  std::uint8_t underline = 0;
  std::uint8_t font = 0;
  std::uint8_t spare = 0;

  bool has(Flag flag) const { return (flags & flag) != 0; }
  void set(Flag flag, bool on) { flags = static_cast<std::uint8_t>(on ? flags | flag : flags & ~flag); }
  bool sameAs(const GridPen& other) const { return std::memcmp(this, &other, sizeof *this) == 0; }
};

struct GridCell {
  static constexpr int maxChars = 6;
  // The code points, ended by a 0 when fewer than maxChars: none for a blank cell, rightHalf for the cell
  // after a wide character.
  std::uint32_t chars[maxChars];
  GridPen pen;
};

class ScreenGrid {
 public:
  static constexpr std::uint32_t rightHalf = 0xFFFFFFFFu;

  ScreenGrid(int rows, int columns);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  bool alternate() const { return active_ == 1; }
  void setAlternate(bool on) { active_ = on ? 1 : 0; }

  GridCell* row(int r) { return buffers_[active_].cells.data() + buffers_[active_].map[r] * columns_; }
  const GridCell* row(int r) const {
    return buffers_[active_].cells.data() + buffers_[active_].map[r] * columns_;
  }
  bool contains(int r, int c) const { return r >= 0 && r < rows_ && c >= 0 && c < columns_; }
  // Whether the cell at column `c` of `cells` holds a wide character (its right half follows).
  bool wideAt(const GridCell* cells, int c) const { return c + 1 < columns_ && cells[c + 1].chars[0] == rightHalf; }
  // Whether row `r` holds nothing from column 0 on.
  bool blankRow(int r) const;

  // A character (a base and its combining marks) at `pos`, taking `width` columns; `guarded` marks it as
  // protected from a selective erase.
  void put(VTermPos pos, const std::uint32_t* chars, int width, const GridPen& pen, bool guarded) {
    if (!contains(pos.row, pos.col)) return;
    GridCell* cells = row(pos.row);
    GridCell& cell = cells[pos.col];
    if (chars[0] != 0 && chars[1] == 0) {  // one code point, the rule
      cell.chars[0] = chars[0];
      cell.chars[1] = 0;
    } else {
      int n = 0;
      for (; n < GridCell::maxChars && chars[n] != 0; ++n) cell.chars[n] = chars[n];
      if (n < GridCell::maxChars) cell.chars[n] = 0;
    }
    GridPen stored = pen;
    stored.set(GridPen::protectedCell, guarded);
    cell.pen = stored;
    // The right half of a wide character; the state layer keeps one from starting at a row's last column,
    // and a half that would still fall past the end is dropped.
    for (int c = 1; c < width && pos.col + c < columns_; ++c) {
      cells[pos.col + c].chars[0] = rightHalf;
      cells[pos.col + c].pen = stored;
    }
  }
  // Blanks in `pen`; a selective erase spares protected cells.
  void erase(VTermRect rect, bool selective, const GridPen& pen);
  // The cells of `rect` move up `downward` rows (down when negative) and left `rightward` columns (right when
  // negative); what they leave is blanked in `pen`. A move as far as the rectangle or farther only blanks it.
  void scroll(VTermRect rect, int downward, int rightward, const GridPen& pen);
  // New sides for both buffers: the cells that still fit keep their place, the new ones are blank in `pen`.
  void resize(int rows, int columns, const GridPen& pen);

 private:
  struct Buffer {
    std::vector<GridCell> cells;  // rows_ blocks of columns_ cells
    std::vector<int> map;         // screen row -> block
  };
  void blank(GridCell* cells, int count, const GridPen& pen);

  int rows_;
  int columns_;
  Buffer buffers_[2];
  int active_ = 0;
};

}  // namespace quv::app
