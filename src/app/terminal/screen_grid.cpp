/*
 * Holds the cells of two terminal buffers, each with a map from screen row to stored row. Cells
 * are reached through row() for the buffer that active_ selects, so scrolling whole rows only
 * reorders the map. resize lays both buffers out afresh and resets their maps.
 */
#include "app/terminal/screen_grid.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace quv::app {

namespace {

// Right only for cells laid out in screen order, as after construction or resize.
void identity(std::vector<int>& map, int rows) {
  map.resize(static_cast<std::size_t>(rows));
  std::iota(map.begin(), map.end(), 0);
}

}  // namespace

ScreenGrid::ScreenGrid(int rows, int columns) : rows_(rows), columns_(columns) {
  for (Buffer& buffer : buffers_) {
    buffer.cells.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), GridCell{});
    identity(buffer.map, rows);
  }
}

// Only characters count: a row of erased cells with a coloured pen is still blank.
bool ScreenGrid::blankRow(int r) const {
  const GridCell* cells = row(r);
  for (int c = 0; c < columns_; ++c)
    if (cells[c].chars[0] != 0) return false;
  return true;
}

// Clearing chars[0] alone marks a cell empty, as blankRow tests it; the pen gives the erased cell
// its look.
void ScreenGrid::blank(GridCell* cells, int count, const GridPen& pen) {
  for (int c = 0; c < count; ++c) {
    cells[c].chars[0] = 0;
    cells[c].pen = pen;
  }
}

void ScreenGrid::erase(VTermRect rect, bool selective, const GridPen& pen) {
  const int top = std::max(rect.start_row, 0), bottom = std::min(rect.end_row, rows_);
  const int left = std::max(rect.start_col, 0), right = std::min(rect.end_col, columns_);
  if (left >= right) return;
  for (int r = top; r < bottom; ++r) {
    GridCell* cells = row(r);
    if (!selective) {
      blank(cells + left, right - left, pen);
      continue;
    }
    for (int c = left; c < right; ++c)
      if (!cells[c].pen.has(GridPen::protectedCell)) blank(cells + c, 1, pen);
  }
}

void ScreenGrid::scroll(VTermRect rect, int downward, int rightward, const GridPen& pen) {
  rect.start_row = std::max(rect.start_row, 0);
  rect.end_row = std::min(rect.end_row, rows_);
  rect.start_col = std::max(rect.start_col, 0);
  rect.end_col = std::min(rect.end_col, columns_);
  const int height = rect.end_row - rect.start_row;
  const int width = rect.end_col - rect.start_col;
  if (height <= 0 || width <= 0 || (downward == 0 && rightward == 0)) return;
  // Nothing inside the rect survives a move as long as its side, so it is simply erased.
  if (std::abs(downward) >= height || std::abs(rightward) >= width) {
    erase(rect, false, pen);
    return;
  }
  if (rightward == 0 && width == columns_) {
    // Whole rows: only their numbers move.
    std::vector<int>& map = buffers_[active_].map;
    auto first = map.begin() + rect.start_row;
    auto last = map.begin() + rect.end_row;
    // With five rows and `downward` 1 the map 0 1 2 3 4 becomes 1 2 3 4 0; with -1 it becomes 4 0
    // 1 2 3. The row that wraps round still holds its old cells until the erase at the end.
    std::rotate(first, downward > 0 ? first + downward : last + downward, last);
  } else {
    // Part of each row: the cells move, row by row in the order that reads each source before it is
    // overwritten.
    const int moved = width - std::abs(rightward);
    // A positive `rightward` moves cells left: for columns 10 to 20 and 3, seven cells go from 13
    // to 10. With -3 they go from 10 to 13.
    const int from = rect.start_col + std::max(rightward, 0);
    const int to = rect.start_col + std::max(-rightward, 0);
    // For rows 0 to 5 and `downward` -2, rows 2 to 4 are written from rows 0 to 2, the last one
    // first.
    const int destTop = rect.start_row + std::max(-downward, 0);
    const int destBottom = rect.end_row - std::max(downward, 0);
    auto move = [&](int r) { std::memmove(row(r) + to, row(r + downward) + from, sizeof(GridCell) * moved); };
    if (downward >= 0)
      for (int r = destTop; r < destBottom; ++r) move(r);
    else
      for (int r = destBottom - 1; r >= destTop; --r) move(r);
  }
  VTermRect left = rect;
  if (downward > 0) left.start_row = rect.end_row - downward;
  if (downward < 0) left.end_row = rect.start_row - downward;
  if (rightward > 0) left.start_col = rect.end_col - rightward;
  if (rightward < 0) left.end_col = rect.start_col - rightward;
  erase(left, false, pen);
}

void ScreenGrid::resize(int rows, int columns, const GridPen& pen) {
  const int keptRows = std::min(rows, rows_);
  const int keptColumns = std::min(columns, columns_);
  const int active = active_;
  for (int b = 0; b < 2; ++b) {
    // row() follows active_, so each buffer is made active while it is read. rows_ and columns_
    // keep the old size until both are copied.
    active_ = b;
    std::vector<GridCell> cells(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
    for (int r = 0; r < rows; ++r) {
      GridCell* to = cells.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(columns);
      if (r < keptRows) std::copy_n(row(r), keptColumns, to);
      // From 80 to 100 columns, a kept row gets 20 blank cells on its right and an added row 100.
      blank(to + (r < keptRows ? keptColumns : 0), columns - (r < keptRows ? keptColumns : 0), pen);
    }
    buffers_[b].cells = std::move(cells);
    // The copy went through the old map, so the new cells are already in screen order.
    identity(buffers_[b].map, rows);
  }
  active_ = active;
  rows_ = rows;
  columns_ = columns;
}

}  // namespace quv::app
