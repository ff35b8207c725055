// How the terminal view paints its rows: backgrounds in runs of one colour, then text in runs of one look
// (characters beyond ASCII one by one, each fitted into its cells), the lines of underlines and strikes, the
// cursor and the input method's preedit.
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPaintEvent>

#include <algorithm>
#include <cmath>

#include "app/terminal/terminal_view.h"

namespace quv::app {

namespace {

struct Look {
  QColor foreground;
  QColor background;
};

// An empty cell counts as plain and is drawn as a space, so gaps between words don't break a run.
// A letter with a combining mark has a count of 2 and is drawn on its own.
bool isPlainAscii(const TerminalCell& cell) {
  return cell.width == 1 && (cell.count == 0 || (cell.count == 1 && cell.codePoints[0] < 0x80));
}

// A code point beyond the basic plane becomes a surrogate pair, so U+1F600 gives two QChars and
// the string can be longer than `count`.
QString textOf(const TerminalCell& cell) {
  QString out;
  for (int k = 0; k < cell.count; ++k) out.append(QString::fromUcs4(&cell.codePoints[k], 1));
  return out;
}

}  // namespace

void TerminalView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect area = event->rect();
  // The whole area gets the view's own background first; paintRow() relies on this and fills no
  // rectangle for cells of that colour.
  painter.fillRect(area, colors_.background);
  // QRect::bottom() is the last pixel inside the area. With 16-pixel cells, an area from 40 to 79
  // covers rows 2 to 4, partly exposed rows included.
  const int first = std::max(0, static_cast<int>(area.top() / cellHeight_));
  const int last = static_cast<int>(area.bottom() / cellHeight_);
  std::vector<TerminalCell> cells;
  for (int row = first; row <= last; ++row) {
    if (topLine_ + row >= lines_.end()) break;
    lines_.cells(topLine_ + row, cells);
    paintRow(painter, row, cells);
  }
  // After the rows, because a block cursor or a preedit covers what they drew.
  paintCursor(painter);
  paintedCursor_ = screen_.cursor();
}

void TerminalView::paintRow(QPainter& painter, int row, std::vector<TerminalCell>& cells) {
  const std::int64_t line = topLine_ + row;
  const qreal y = row * cellHeight_;
  const int count = static_cast<int>(cells.size());
  const QColor highlight = palette().color(QPalette::Active, QPalette::Highlight);
  const QColor highlightedText = palette().color(QPalette::Active, QPalette::HighlightedText);

  // The order decides the result: default colours are resolved first so that reverse can swap
  // them, and the selection comes last, so selected cells look alike whether reversed or not.
  auto lookOf = [&](int column) {
    const TerminalStyle& style = cells[static_cast<std::size_t>(column)].style;
    Look look{style.defaultForeground ? colors_.foreground : toQColor(style.foreground),
              style.defaultBackground ? colors_.background : toQColor(style.background)};
    if (style.reverse) std::swap(look.foreground, look.background);
    if (selection_.contains(line, column)) look = Look{highlightedText, highlight};
    return look;
  };

  // Backgrounds, a rectangle for each run of one colour other than the view's own.
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (int c = 0; c < count;) {
    const QColor background = lookOf(c).background;
    int end = c + 1;
    while (end < count && lookOf(end).background == background) ++end;
    if (background != colors_.background) painter.fillRect(cellRect(row, c, end - c), background);
    c = end;
  }
  // A selection reaches past a scroll-back line's last cell, up to the boundary it ends at.
  if (selection_.contains(line, count)) {
    // With 80 columns and a line of 10 cells, a selection ending at column 25 of this line fills
    // 15 more cells; one that ends on a later line fills 70.
    const int end = selection_.end().line == line ? selection_.end().column : screen_.columns();
    if (end > count) painter.fillRect(cellRect(row, count, end - count), highlight);
  }

  // Text, in runs of one look; underlines and strikes over each run.
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  QString run;
  for (int c = 0; c < count;) {
    const TerminalCell& cell = cells[static_cast<std::size_t>(c)];
    // The second half of a two-cell character: the cell before it has already drawn the glyph and
    // its lines.
    if (cell.width == 0) {
      ++c;
      continue;
    }
    const TerminalStyle& style = cell.style;
    const Look look = lookOf(c);
    const QFont& font = style.bold ? (style.italic ? boldItalicFont_ : boldFont_) : (style.italic ? italicFont_ : font_);
    painter.setFont(font);
    painter.setPen(look.foreground);
    int end = c + 1;
    int cellsWide = cell.width;
    if (isPlainAscii(cell)) {
      run.clear();
      run.append(cell.count ? QChar(static_cast<char16_t>(cell.codePoints[0])) : QLatin1Char(' '));
      while (end < count) {
        const TerminalCell& next = cells[static_cast<std::size_t>(end)];
        // The background needs no comparison here, since the first pass has painted it. The
        // foreground does, because a selection can begin inside cells of equal style.
        if (!isPlainAscii(next) || !(next.style == style) || lookOf(end).foreground != look.foreground) break;
        run.append(next.count ? QChar(static_cast<char16_t>(next.codePoints[0])) : QLatin1Char(' '));
        ++end;
      }
      cellsWide = end - c;
      // A run of blanks draws no text, but its underline or strike is still drawn below, over
      // `cellsWide` cells.
      if (!run.trimmed().isEmpty()) painter.drawText(QPointF(c * cellWidth_, y + ascent_), run);
    } else if (cell.count > 0) {
      // One character (with its combining marks) in its one or two cells, narrowed when its glyph (often from
      // a fallback face) is wider than they are.
      const QString text = textOf(cell);
      const qreal room = cell.width * cellWidth_;
      const qreal advance = QFontMetricsF(font).horizontalAdvance(text);
      // A glyph 20 pixels wide in a room of 16 is scaled to 0.8 of its width, its height
      // unchanged. Translating first makes the cell's left edge the fixed point of the scaling;
      // excess of up to half a pixel is left alone.
      if (advance > room + 0.5) {
        painter.save();
        painter.translate(c * cellWidth_, y + ascent_);
        painter.scale(room / advance, 1);
        painter.drawText(QPointF(0, 0), text);
        painter.restore();
      } else {
        // A two-cell glyph is centred: 12 pixels in a room of 16 start 2 pixels in.
        const qreal inset = cell.width == 2 ? (room - advance) / 2 : 0;
        painter.drawText(QPointF(c * cellWidth_ + inset, y + ascent_), text);
      }
      end = c + cell.width;
    }
    if (style.underline != UnderlineKind::none || style.strike) {
      const QFontMetricsF metrics(font);
      const qreal left = c * cellWidth_;
      const qreal right = left + cellsWide * cellWidth_;
      const qreal thickness = std::max<qreal>(1, std::round(metrics.lineWidth()));
      const qreal under = y + ascent_ + std::max<qreal>(1, metrics.underlinePos());
      auto rule = [&](qreal at) { painter.fillRect(QRectF(left, at, right - left, thickness), look.foreground); };
      switch (style.underline) {
        case UnderlineKind::single: rule(under); break;
        case UnderlineKind::doubled:
          rule(under - thickness);
          rule(under + thickness * 1.5);
          break;
        case UnderlineKind::curly: {
          QPainterPath wave;
          const qreal half = cellWidth_ / 2;
          wave.moveTo(left, under);
          // One wave for each cell: with 8-pixel cells the curve bends up over the first 4 pixels
          // and down over the next 4, returning to the base line at each cell's edge, so
          // neighbouring cells join.
          for (qreal x = left; x < right; x += cellWidth_) {
            wave.quadTo(x + half / 2, under - thickness * 1.5, x + half, under);
            wave.quadTo(x + half * 1.5, under + thickness * 1.5, x + cellWidth_, under);
          }
          painter.save();
          painter.setRenderHint(QPainter::Antialiasing, true);
          painter.setPen(QPen(look.foreground, thickness));
          painter.setBrush(Qt::NoBrush);
          painter.drawPath(wave);
          painter.restore();
          break;
        }
        case UnderlineKind::none: break;
      }
      if (style.strike) rule(y + ascent_ - metrics.strikeOutPos());
    }
    c = std::max(end, c + 1);
  }
}

void TerminalView::paintCursor(QPainter& painter) {
  const TerminalCursor cursor = screen_.cursor();
  const int row = viewportRow(lines_.screenTop() + cursor.row);
  if (row < 0 || row >= screen_.rows()) return;
  if (!preedit_.isEmpty()) {
    // The text being composed, at the cursor, underlined; it is not the program's until committed.
    const QFontMetricsF metrics(font_);
    // Rounded up to whole cells so that no cell is half covered: 20 pixels of text in 8-pixel
    // cells take 24, and the least is one cell.
    const qreal width = std::max(cellWidth_, std::ceil(metrics.horizontalAdvance(preedit_) / cellWidth_) * cellWidth_);
    const QRectF box(cursor.column * cellWidth_, row * cellHeight_, width, cellHeight_);
    painter.fillRect(box, colors_.background);
    painter.setFont(font_);
    painter.setPen(colors_.foreground);
    painter.drawText(QPointF(box.left(), box.top() + ascent_), preedit_);
    painter.fillRect(QRectF(box.left(), box.bottom() - 2, box.width(), 2), colors_.foreground);
    return;
  }
  // Tested after the preedit, which therefore shows even when the program has hidden its cursor.
  if (!cursor.visible) return;
  const TerminalCell cell = screen_.cell(cursor.row, cursor.column);
  const QRectF box = cellRect(row, cursor.column, cell.width == 2 ? 2 : 1);
  const QColor color = colors_.foreground;
  // Without focus the cursor is a steady outline, whatever its shape or blink phase. The
  // half-pixel inset keeps the one-pixel stroke inside the cell.
  if (!hasFocus()) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
    return;
  }
  if (cursor.blink && !blinkOn_) return;
  switch (cursor.shape) {
    case CursorShape::block: {
      painter.fillRect(box, color);
      // The filled block has covered the glyph, so it is drawn again in the background colour.
      if (cell.count > 0) {
        const TerminalStyle& style = cell.style;
        painter.setFont(style.bold ? (style.italic ? boldItalicFont_ : boldFont_) : (style.italic ? italicFont_ : font_));
        painter.setPen(colors_.background);
        painter.drawText(QPointF(box.left(), box.top() + ascent_), textOf(cell));
      }
      break;
    }
    case CursorShape::underline: painter.fillRect(QRectF(box.left(), box.bottom() - 2, box.width(), 2), color); break;
    case CursorShape::bar: painter.fillRect(QRectF(box.left(), box.top(), 2, box.height()), color); break;
  }
}

}  // namespace quv::app
