// The reference for a painted terminal, with none of the app's types: libvterm's own screen kept up to date
// read by read, the lines it scrolls off copied into a scroll-back ring, and its cells painted into an image
// at most once a frame: the rows damaged since the last frame, or all of them once the screen has scrolled.
// A frame fills the rows with the background, then draws backgrounds in runs of one colour and text in runs
// of one look (characters beyond ASCII one by one, narrowed when wider than their cells), single rules for
// underlines and strikes, and a block cursor.
#pragma once

#include <vterm.h>

#include <QtCore/QElapsedTimer>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

namespace quv::bench {

// Feeds bytes to libvterm and turns the state it reports into pixels. The library's callbacks draw
// nothing: they mark damaged rows, note a scroll or store a line, and feed, frame and msUntilFrame
// decide from those marks and the frame clock whether paint runs. paint reads the cells back from
// libvterm's screen one row at a time, then clears the marks and restarts the clock. libvterm
// holds this object's address as the callbacks' user pointer and vt_ is freed once, so the object
// can be neither copied nor moved. The ring needs at least one line, since its index wraps by its
// size.
class PaintedLibvterm {
 public:
  PaintedLibvterm(int rows, int columns, QSize size, const QFont& font, int frameMilliseconds,
                  std::size_t scrollbackLines)
      : vt_(vterm_new(rows, columns)),
        rows_(rows),
        columns_(columns),
        image_(size, QImage::Format_RGB32),
        frameMilliseconds_(frameMilliseconds),
        dirty_(static_cast<std::size_t>(rows), false),
        kept_(scrollbackLines) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // Callbacks can run from here on, the reset below included; the members they use (rows_,
    // dirty_, kept_) are already set up by the initializers.
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    // Without this libvterm ignores switches to the alternate screen, and full-screen programs
    // would draw over the normal one.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    fonts_[0] = font;
    fonts_[1] = font;
    fonts_[1].setBold(true);
    fonts_[2] = font;
    fonts_[2].setItalic(true);
    fonts_[3] = fonts_[1];
    fonts_[3].setItalic(true);
    const QFontMetricsF metrics(font);
    // The width stays fractional so that columns keep step with the text's own advance; the height
    // is rounded up, so 16.4 becomes 17 and rows start on whole pixels.
    cellWidth_ = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('M')));
    cellHeight_ = std::max<qreal>(1, std::ceil(metrics.height()));
    ascent_ = metrics.ascent();
    sinceFrame_.start();
    // This first paint counts as a frame, so frames() is 1 before any input.
    paint(true);
  }
  // The screen belongs to vt_ and goes with it, so screen_ is not freed separately.
  ~PaintedLibvterm() { vterm_free(vt_); }
  PaintedLibvterm(const PaintedLibvterm&) = delete;
  PaintedLibvterm& operator=(const PaintedLibvterm&) = delete;

  // One read's bytes, then a frame if one is due.
  void feed(std::string_view bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    // Damage that libvterm still holds back must reach damaged() before the marks are tested for a
    // frame.
    vterm_screen_flush_damage(screen_);
    if (sinceFrame_.elapsed() >= frameMilliseconds_) frame();
  }
  // Paints what changed since the last frame, if anything did.
  void frame() {
    if (!scrolled_ && std::find(dirty_.begin(), dirty_.end(), true) == dirty_.end()) return;
    paint(scrolled_);
  }
  // How long the reader may wait for output before the next frame is due (-1: nothing waits to be painted).
  int msUntilFrame() {
    // With a 16 ms interval and 10 ms gone, a marked screen gives 6. At 16 ms or later the frame
    // is painted right here, which clears the marks, so the answer is -1.
    if (!scrolled_ && std::find(dirty_.begin(), dirty_.end(), true) == dirty_.end()) return -1;
    const qint64 left = frameMilliseconds_ - sinceFrame_.elapsed();
    if (left <= 0) frame();
    return left <= 0 ? -1 : static_cast<int>(left);
  }
  int frames() const { return frames_; }

 private:
  static int damaged(VTermRect rect, void* user) {
    auto* self = static_cast<PaintedLibvterm*>(user);
    // end_row is exclusive: a rectangle from 2 to 5 marks rows 2, 3 and 4. Its columns are ignored
    // because rows are repainted whole.
    for (int r = std::max(0, rect.start_row); r < std::min(rect.end_row, self->rows_); ++r)
      self->dirty_[static_cast<std::size_t>(r)] = true;
    return 1;
  }
  static int moved(VTermRect, VTermRect, void* user) {
    // Returning 1 tells libvterm the move was dealt with, so it does not report the destination as
    // damaged. This flag must therefore force a full repaint.
    static_cast<PaintedLibvterm*>(user)->scrolled_ = true;
    return 1;
  }
  static int pushLine(int columns, const VTermScreenCell* cells, void* user) {
    auto* self = static_cast<PaintedLibvterm*>(user);
    // Takes the next slot, which holds the oldest line once the ring is full: with 3 slots the
    // order is 0, 1, 2, 0. The cells are libvterm's and are copied during the call; assign reuses
    // the old line's storage where it fits.
    std::vector<VTermScreenCell>& line = self->kept_[self->nextKept_];
    self->nextKept_ = (self->nextKept_ + 1) % self->kept_.size();
    line.assign(cells, cells + columns);
    return 1;
  }
  // libvterm keeps a pointer to this table, so it has static storage; events with a null entry are
  // skipped.
  static constexpr VTermScreenCallbacks callbacks = {.damage = &damaged, .moverect = &moved, .movecursor = nullptr,
                                                     .settermprop = nullptr, .bell = nullptr, .resize = nullptr,
                                                     .sb_pushline = &pushLine, .sb_popline = nullptr};

  // A cell with its colours resolved and reverse video already applied, so painting need not look
  // at that attribute.
  struct Cell {
    VTermScreenCell cell;
    QColor foreground;
    QColor background;
  };

  QColor colorOf(VTermColor color, bool foreground) const {
    // The default test comes first because the conversion below clears the default flags. The
    // colour is a copy, so the cell keeps its own.
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color))
      return foreground ? defaultForeground_ : defaultBackground_;
    vterm_screen_convert_color_to_rgb(screen_, &color);
    return QColor(color.rgb.red, color.rgb.green, color.rgb.blue);
  }

  void readRow(int row) {
    cells_.resize(static_cast<std::size_t>(columns_));
    for (int c = 0; c < columns_; ++c) {
      Cell& out = cells_[static_cast<std::size_t>(c)];
      vterm_screen_get_cell(screen_, VTermPos{row, c}, &out.cell);
      out.foreground = colorOf(out.cell.fg, true);
      out.background = colorOf(out.cell.bg, false);
      // Swapping after the defaults are resolved makes a reversed default cell white on black, and
      // its background then counts as one to fill.
      if (out.cell.attrs.reverse) std::swap(out.foreground, out.background);
    }
  }

  // An empty cell has 0 as its first character and passes too, so gaps do not break a text run.
  static bool plainAscii(const VTermScreenCell& cell) { return cell.width == 1 && cell.chars[0] < 0x80; }
  // The background is left out because it is painted in a pass of its own; underline and strike
  // are in, since one rule is drawn for the whole run.
  static bool sameLook(const Cell& a, const Cell& b) {
    return a.foreground == b.foreground && a.cell.attrs.bold == b.cell.attrs.bold &&
           a.cell.attrs.italic == b.cell.attrs.italic && a.cell.attrs.underline == b.cell.attrs.underline &&
           a.cell.attrs.strike == b.cell.attrs.strike;
  }
  const QFont& fontOf(const VTermScreenCell& cell) const {
    // Bold adds 1 and italic 2, matching the order the constructor fills: bold italic is font 3.
    return fonts_[(cell.attrs.bold ? 1 : 0) + (cell.attrs.italic ? 2 : 0)];
  }
  QRectF cellRect(int row, int column, int width) const {
    return QRectF(column * cellWidth_, row * cellHeight_, width * cellWidth_, cellHeight_);
  }

  void paint(bool all) {
    ++frames_;
    QPainter painter(&image_);
    int first = 0, last = rows_ - 1;
    if (!all) {
      // Takes the band from the first to the last marked row, with the unmarked rows between. Of
      // 24 rows with 3 and 7 marked, the reverse search stops at 16 and last is 24 - 1 - 16 = 7.
      // At least one mark must be set, which the callers check.
      first = static_cast<int>(std::find(dirty_.begin(), dirty_.end(), true) - dirty_.begin());
      last = rows_ - 1 - static_cast<int>(std::find(dirty_.rbegin(), dirty_.rend(), true) - dirty_.rbegin());
    }
    // paintRow skips default backgrounds and blends its text, so old pixels must be wiped first.
    painter.fillRect(QRectF(0, first * cellHeight_, image_.width(), (last - first + 1) * cellHeight_),
                     defaultBackground_);
    for (int row = first; row <= last; ++row) paintRow(painter, row);
    VTermPos cursor{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &cursor);
    painter.fillRect(cellRect(cursor.row, cursor.col, 1), defaultForeground_);
    std::fill(dirty_.begin(), dirty_.end(), false);
    scrolled_ = false;
    // The interval runs from the end of a paint, so painting time is not counted in it.
    sinceFrame_.restart();
  }

  void paintRow(QPainter& painter, int row) {
    readRow(row);
    const qreal y = row * cellHeight_;
    // Run edges can fall between pixels; antialiasing would blend them into visible seams.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // All backgrounds of the row go down before any text, so a glyph that overhangs its cell is
    // not cut by its neighbour's background.
    for (int c = 0; c < columns_;) {
      const QColor background = cells_[static_cast<std::size_t>(c)].background;
      int end = c + 1;
      while (end < columns_ && cells_[static_cast<std::size_t>(end)].background == background) ++end;
      if (background != defaultBackground_) painter.fillRect(cellRect(row, c, end - c), background);
      c = end;
    }
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (int c = 0; c < columns_;) {
      const Cell& at = cells_[static_cast<std::size_t>(c)];
      const QFont& font = fontOf(at.cell);
      painter.setFont(font);
      painter.setPen(at.foreground);
      int end = c + 1;
      if (plainAscii(at.cell)) {
        run_.clear();
        // Empty cells become spaces to keep later characters in their columns: a, empty, b is
        // drawn as "a b".
        run_.append(at.cell.chars[0] ? QChar(static_cast<char16_t>(at.cell.chars[0])) : QLatin1Char(' '));
        while (end < columns_ && plainAscii(cells_[static_cast<std::size_t>(end)].cell) &&
               sameLook(cells_[static_cast<std::size_t>(end)], at)) {
          const uint32_t ch = cells_[static_cast<std::size_t>(end)].cell.chars[0];
          run_.append(ch ? QChar(static_cast<char16_t>(ch)) : QLatin1Char(' '));
          ++end;
        }
        // A blank run draws no text, but its end still sets the length of an underline or strike.
        if (!run_.trimmed().isEmpty()) painter.drawText(QPointF(c * cellWidth_, y + ascent_), run_);
      } else if (at.cell.chars[0] != 0) {
        QString text;
        // A cell's base character and its combining marks are joined so that they are shaped as
        // one text; the list ends at a 0 or at the array's limit.
        for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && at.cell.chars[k]; ++k)
          text.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(&at.cell.chars[k]), 1));
        const int width = std::max(1, static_cast<int>(at.cell.width));
        const qreal room = width * cellWidth_;
        const qreal advance = QFontMetricsF(font).horizontalAdvance(text);
        // Up to half a pixel of excess is let through. With 16 pixels of room, an advance of 20 is
        // scaled to 0.8 of its width; save and restore keep that scale off later text.
        if (advance > room + 0.5) {
          painter.save();
          painter.translate(c * cellWidth_, y + ascent_);
          painter.scale(room / advance, 1);
          painter.drawText(QPointF(0, 0), text);
          painter.restore();
        } else {
          // A double-width character narrower than its room is centred: room 16 and advance 14
          // shift it by 1.
          painter.drawText(QPointF(c * cellWidth_ + (width == 2 ? (room - advance) / 2 : 0), y + ascent_), text);
        }
        // Steps over the second column of a wide character, which holds no text of its own.
        end = c + width;
      }
      if (at.cell.attrs.underline || at.cell.attrs.strike) {
        const QFontMetricsF metrics(font);
        const qreal thickness = std::max<qreal>(1, std::round(metrics.lineWidth()));
        auto rule = [&](qreal top) {
          painter.fillRect(QRectF(c * cellWidth_, top, (end - c) * cellWidth_, thickness), at.foreground);
        };
        if (at.cell.attrs.underline) rule(y + ascent_ + std::max<qreal>(1, metrics.underlinePos()));
        if (at.cell.attrs.strike) rule(y + ascent_ - metrics.strikeOutPos());
      }
      c = std::max(end, c + 1);
    }
  }

  VTerm* vt_;
  VTermScreen* screen_ = nullptr;
  int rows_;
  int columns_;
  QImage image_;
  QFont fonts_[4];
  qreal cellWidth_ = 8;
  qreal cellHeight_ = 16;
  qreal ascent_ = 12;
  QColor defaultForeground_{Qt::black};
  QColor defaultBackground_{Qt::white};
  int frameMilliseconds_;
  QElapsedTimer sinceFrame_;
  int frames_ = 0;
  // One flag per row, set by damaged() and cleared by paint().
  std::vector<bool> dirty_;
  bool scrolled_ = false;
  std::vector<std::vector<VTermScreenCell>> kept_;
  std::size_t nextKept_ = 0;
  std::vector<Cell> cells_;
  // Kept between runs so that its storage can be reused.
  QString run_;
};

}  // namespace quv::bench
