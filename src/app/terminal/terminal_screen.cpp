#include "app/terminal/terminal_screen.h"

#include <vterm.h>

#include <algorithm>
#include <cstring>

#include "app/terminal/screen_grid.h"
#include "app/terminal/sequence_filter.h"
#include "engine/base/text.h"

namespace quv::app {

namespace {

constexpr int maxSide = 65'535;
// A wide character needs two columns: a row of one could not hold it.
constexpr int minColumns = 2;
constexpr std::size_t maxString = 64 * 1024;

int clampRows(int value) { return std::clamp(value, 1, maxSide); }
int clampColumns(int value) { return std::clamp(value, minColumns, maxSide); }

// OSC numbers a program may send that the terminal takes and drops without effect or answer: clipboard
// access (52), the working folder (7), hyperlinks (8) and another terminal's extensions (1337).
bool isSwallowedOsc(std::string_view command) {
  std::size_t semicolon = command.find(';');
  std::string_view number = command.substr(0, semicolon);
  return number == "52" || number == "7" || number == "8" || number == "1337";
}

VTermKey vtermKey(TerminalKey key) {
  switch (key) {
    case TerminalKey::enter: return VTERM_KEY_ENTER;
    case TerminalKey::tab: return VTERM_KEY_TAB;
    case TerminalKey::backspace: return VTERM_KEY_BACKSPACE;
    case TerminalKey::escape: return VTERM_KEY_ESCAPE;
    case TerminalKey::up: return VTERM_KEY_UP;
    case TerminalKey::down: return VTERM_KEY_DOWN;
    case TerminalKey::left: return VTERM_KEY_LEFT;
    case TerminalKey::right: return VTERM_KEY_RIGHT;
    case TerminalKey::insert: return VTERM_KEY_INS;
    case TerminalKey::del: return VTERM_KEY_DEL;
    case TerminalKey::home: return VTERM_KEY_HOME;
    case TerminalKey::end: return VTERM_KEY_END;
    case TerminalKey::pageUp: return VTERM_KEY_PAGEUP;
    case TerminalKey::pageDown: return VTERM_KEY_PAGEDOWN;
    default:
      return static_cast<VTermKey>(VTERM_KEY_FUNCTION(1 + static_cast<int>(key) - static_cast<int>(TerminalKey::f1)));
  }
}

}  // namespace

struct TerminalScreen::Impl {
  VTerm* vt = nullptr;
  VTermState* state = nullptr;
  // The cells, written by the emulator's state layer through the callbacks below.
  ScreenGrid grid;
  GridPen pen;                 // the pen set by the program, for new characters and erased cells
  bool globalReverse = false;  // the whole screen shown reversed (DECSCNM)
  Events events;
  Scrollback scrollback;
  TerminalCursor cursor;
  std::string title;
  bool altScreen = false;
  MouseReporting mouse = MouseReporting::none;
  // Damage since the last notice: per row the columns [first, end), end 0 for none.
  std::vector<RowDamage> damage;
  bool anyDamage = false;
  bool scrolled = false;
  std::string carry;   // the bytes of a character the last piece left unfinished
  std::string joined;  // the carry and the next piece, read together
  SequenceFilter filter;
  bool inString = false;  // gathering an OSC or DCS string, passed on whole when it ends
  std::string string;
  std::string repeated;
  // The last colours converted, since runs of equal colour are the rule.
  VTermColor lastColor[2]{};
  TerminalColor lastRgb[2]{};
  bool haveLast[2]{false, false};
  std::vector<TerminalCell> lineBuffer;

  Impl(int rows, int columns, std::size_t scrollbackLines)
      : grid(rows, columns), scrollback(scrollbackLines), damage(static_cast<std::size_t>(rows)) {}

  TerminalColor rgb(VTermColor color, int which) {
    if (haveLast[which] && std::memcmp(&color, &lastColor[which], sizeof color) == 0) return lastRgb[which];
    lastColor[which] = color;
    haveLast[which] = true;
    vterm_state_convert_color_to_rgb(state, &color);
    lastRgb[which] = TerminalColor{color.rgb.red, color.rgb.green, color.rgb.blue};
    return lastRgb[which];
  }

  TerminalStyle styleOf(const GridPen& in) {
    TerminalStyle s;
    s.defaultForeground = VTERM_COLOR_IS_DEFAULT_FG(&in.foreground);
    s.defaultBackground = VTERM_COLOR_IS_DEFAULT_BG(&in.background);
    s.foreground = rgb(in.foreground, 0);
    s.background = rgb(in.background, 1);
    s.bold = in.has(GridPen::bold);
    s.italic = in.has(GridPen::italic);
    s.reverse = in.has(GridPen::reverse) != globalReverse;
    s.strike = in.has(GridPen::strike);
    s.blink = in.has(GridPen::blink);
    s.underline = static_cast<UnderlineKind>(in.underline);
    return s;
  }

  GridPen penOf(const TerminalStyle& s) const {
    GridPen out;
    vterm_color_rgb(&out.foreground, s.foreground.red, s.foreground.green, s.foreground.blue);
    vterm_color_rgb(&out.background, s.background.red, s.background.green, s.background.blue);
    if (s.defaultForeground) out.foreground.type |= VTERM_COLOR_DEFAULT_FG;
    if (s.defaultBackground) out.background.type |= VTERM_COLOR_DEFAULT_BG;
    out.set(GridPen::bold, s.bold);
    out.set(GridPen::italic, s.italic);
    out.set(GridPen::reverse, s.reverse != globalReverse);
    out.set(GridPen::strike, s.strike);
    out.set(GridPen::blink, s.blink);
    out.underline = static_cast<std::uint8_t>(s.underline);
    return out;
  }

  // Cell `column` of the row `cells`.
  void convert(const GridCell* cells, int column, TerminalCell& out) {
    const GridCell& in = cells[column];
    out = TerminalCell{};
    if (in.chars[0] == ScreenGrid::rightHalf) {
      out.width = 0;
    } else {
      int n = 0;
      while (n < GridCell::maxChars && in.chars[n] != 0) {
        out.codePoints[n] = in.chars[n];
        ++n;
      }
      out.count = static_cast<std::uint8_t>(n);
      out.width = static_cast<std::uint8_t>(grid.wideAt(cells, column) ? 2 : 1);
    }
    out.style = styleOf(in.pen);
  }

  void mark(VTermRect rect) {
    const int top = std::max(rect.start_row, 0);
    const int bottom = std::min(rect.end_row, static_cast<int>(damage.size()));
    for (int r = top; r < bottom; ++r) markRow(r, rect.start_col, rect.end_col);
  }
  // Columns [first, end) of one row.
  void markRow(int row, int first, int end) {
    if (row < 0 || row >= static_cast<int>(damage.size())) return;
    first = std::max(first, 0);
    end = std::min(end, grid.columns());
    if (first >= end) return;
    RowDamage& d = damage[static_cast<std::size_t>(row)];
    if (d.end == 0) {
      d.first = first;
      d.end = end;
    } else {
      d.first = std::min(d.first, first);
      d.end = std::max(d.end, end);
    }
    anyDamage = true;
  }
  void markAll() { mark(VTermRect{0, grid.rows(), 0, grid.columns()}); }

  void notify() {
    if (!anyDamage && !scrolled) return;
    ScreenDamage out;
    out.scrolled = scrolled;
    for (std::size_t r = 0; r < damage.size(); ++r) {
      if (damage[r].end == 0) continue;
      out.rows.push_back(RowDamage{static_cast<int>(r), damage[r].first, damage[r].end});
      damage[r] = RowDamage{};
    }
    anyDamage = false;
    scrolled = false;
    if (events.damaged) events.damaged(out);
  }

  // The shape byte of cell `i` of the row `cells`, its code points appended to `text` in UTF-8.
  std::uint8_t shapeOf(const GridCell* cells, int i, std::string& text) const {
    const GridCell& cell = cells[i];
    if (cell.chars[0] == ScreenGrid::rightHalf) return 0;
    int n = 0;
    for (; n < GridCell::maxChars && cell.chars[n] != 0; ++n) {
      if (cell.chars[n] < 0x80)
        text.push_back(static_cast<char>(cell.chars[n]));
      else
        text::appendScalar(text, cell.chars[n]);
    }
    return static_cast<std::uint8_t>(n | (grid.wideAt(cells, i) ? 2 : 1) << 4);
  }

  // A line leaving the top goes into the scroll-back as text, shapes and style runs written straight from the
  // cells, a run of equal pens at a time: its colours converted once, and the text of its lone ASCII
  // characters, the bulk of most output, copied in one piece.
  void pushLine(const GridCell* cells) {
    const int cols = grid.columns();
    int used = cols;
    while (used > 0 && cells[used - 1].chars[0] == 0 &&
           VTERM_COLOR_IS_DEFAULT_BG(&cells[used - 1].pen.background) &&
           cells[used - 1].pen.has(GridPen::reverse) == globalReverse)
      --used;
    Scrollback::Line& line = scrollback.pushLine();
    line.wrapped = cols > 0 && cells[cols - 1].chars[0] != 0;
    line.shape.resize(static_cast<std::size_t>(used));
    line.text.reserve(static_cast<std::size_t>(used));
    std::uint8_t* shape = line.shape.data();
    for (int start = 0; start < used;) {
      const GridPen& pen = cells[start].pen;
      int end = start + 1;
      while (end < used && cells[end].pen.sameAs(pen)) ++end;
      for (int i = start; i < end;) {
        int ascii = i;
        while (ascii < end && cells[ascii].chars[0] - 1 < 0x7f && cells[ascii].chars[1] == 0) ++ascii;
        if (ascii == i) {
          shape[i] = shapeOf(cells, i, line.text);
          ++i;
          continue;
        }
        const std::size_t at = line.text.size();
        line.text.resize(at + static_cast<std::size_t>(ascii - i));
        char* out = line.text.data() + at;
        for (; i < ascii; ++i) {
          *out++ = static_cast<char>(cells[i].chars[0]);
          shape[i] = static_cast<std::uint8_t>(1 | (grid.wideAt(cells, i) ? 2 : 1) << 4);
        }
      }
      const TerminalStyle style = styleOf(pen);
      const auto count = static_cast<std::uint32_t>(end - start);
      if (!line.runs.empty() && line.runs.back().style == style)
        line.runs.back().cells += count;
      else
        line.runs.push_back(Scrollback::Run{count, style});
      start = end;
    }
    scrolled = true;
  }

  // The newest scroll-back line back into the row `cells`; false when there is none.
  bool popLine(GridCell* cells) {
    const int cols = grid.columns();
    if (static_cast<int>(lineBuffer.size()) < cols) lineBuffer.resize(static_cast<std::size_t>(cols));
    if (!scrollback.pop(lineBuffer.data(), cols, TerminalCell{})) return false;
    VTermColor fg, bg;
    vterm_state_get_default_colors(state, &fg, &bg);
    for (int i = 0; i < cols;) {
      TerminalCell& c = lineBuffer[static_cast<std::size_t>(i)];
      if (c.count == 0 && c.style.defaultForeground && c.style.defaultBackground) {
        c.style.foreground = TerminalColor{fg.rgb.red, fg.rgb.green, fg.rgb.blue};
        c.style.background = TerminalColor{bg.rgb.red, bg.rgb.green, bg.rgb.blue};
      }
      // A wide character cut by the right edge becomes a blank.
      const bool wide = c.width == 2 && i + 1 < cols;
      GridCell& out = cells[i];
      const int n = c.width == 2 && !wide ? 0 : std::min<int>(c.count, GridCell::maxChars);
      for (int k = 0; k < n; ++k) out.chars[k] = c.codePoints[static_cast<std::size_t>(k)];
      if (n < GridCell::maxChars) out.chars[n] = 0;
      out.pen = penOf(c.style);
      if (wide) {
        cells[i + 1].chars[0] = ScreenGrid::rightHalf;
        cells[i + 1].pen = out.pen;
      }
      i += wide ? 2 : 1;
    }
    scrolled = true;
    return true;
  }

  void scrollRect(VTermRect rect, int downward, int rightward) {
    // Whole lines leaving the top of the primary screen go into the scroll-back; a scroll as far as the
    // region or farther only blanks it.
    if (!grid.alternate() && downward > 0 && rightward == 0 && rect.start_row == 0 && rect.start_col == 0 &&
        rect.end_col == grid.columns() && downward < rect.end_row - rect.start_row)
      for (int r = 0; r < downward; ++r) pushLine(grid.row(r));
    grid.scroll(rect, downward, rightward, pen);
    mark(rect);
  }

  // New sides. Rows lost at the bottom go into the scroll-back, but for blank ones below the cursor; rows
  // gained take lines back from it. The cursor moves with the text (`delta`). Lines are not re-wrapped.
  void resizeGrid(int rows, int columns, VTermPos* delta) {
    const int oldRows = grid.rows();
    const bool primary = !grid.alternate();
    if (primary && rows < oldRows) {
      VTermPos at;
      vterm_state_get_cursorpos(state, &at);
      int row = oldRows - 1;
      while (row >= rows && grid.blankRow(row) && at.row != row) --row;
      const int lost = row + 1 - rows;
      if (lost > 0) {
        scrollRect(VTermRect{0, oldRows, 0, grid.columns()}, lost, 0);
        // The cursor goes up with the text, but not past the top: the emulator would keep a row above the
        // screen and reach for it with the next line-size control.
        delta->row -= std::min(lost, at.row);
      }
    }
    grid.resize(rows, columns, pen);
    damage.assign(static_cast<std::size_t>(rows), RowDamage{});
    if (primary)
      for (int more = rows - oldRows; more > 0 && scrollback.size() > 0; --more) {
        grid.scroll(VTermRect{0, rows, 0, columns}, -1, 0, pen);
        popLine(grid.row(0));
        ++delta->row;
      }
    markAll();
  }

  static VTermColor plainColor(const VTermColor& color) {
    if (!VTERM_COLOR_IS_INDEXED(&color)) return color;
    VTermColor out{};  // the bytes an index leaves unused are zero, so that pens compare by their bytes
    out.indexed.type = color.indexed.type;
    out.indexed.idx = color.indexed.idx;
    return out;
  }

  static int onPutGlyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
    auto* self = static_cast<Impl*>(user);
    self->grid.put(pos, info->chars, info->width, self->pen, info->protected_cell != 0);
    self->markRow(pos.row, pos.col, pos.col + std::max(info->width, 1));
    return 1;
  }
  static int onScrollRect(VTermRect rect, int downward, int rightward, void* user) {
    static_cast<Impl*>(user)->scrollRect(rect, downward, rightward);
    return 1;
  }
  static int onErase(VTermRect rect, int selective, void* user) {
    auto* self = static_cast<Impl*>(user);
    self->grid.erase(rect, selective != 0, self->pen);
    self->mark(rect);
    return 1;
  }
  static int onSetPenAttr(VTermAttr attr, VTermValue* value, void* user) {
    GridPen& pen = static_cast<Impl*>(user)->pen;
    switch (attr) {
      case VTERM_ATTR_BOLD: pen.set(GridPen::bold, value->boolean); break;
      case VTERM_ATTR_UNDERLINE: pen.underline = static_cast<std::uint8_t>(value->number & 3); break;
      case VTERM_ATTR_ITALIC: pen.set(GridPen::italic, value->boolean); break;
      case VTERM_ATTR_BLINK: pen.set(GridPen::blink, value->boolean); break;
      case VTERM_ATTR_REVERSE: pen.set(GridPen::reverse, value->boolean); break;
      case VTERM_ATTR_STRIKE: pen.set(GridPen::strike, value->boolean); break;
      case VTERM_ATTR_FONT: pen.font = static_cast<std::uint8_t>(value->number & 15); break;
      case VTERM_ATTR_FOREGROUND: pen.foreground = plainColor(value->color); break;
      case VTERM_ATTR_BACKGROUND: pen.background = plainColor(value->color); break;
      default: return 0;
    }
    return 1;
  }
  static int onResize(int rows, int columns, VTermPos* delta, void* user) {
    static_cast<Impl*>(user)->resizeGrid(rows, columns, delta);
    return 1;
  }
  // A row turned double-width shows only its left half: the right half is blanked.
  static int onLineInfo(int row, const VTermLineInfo* now, const VTermLineInfo* before, void* user) {
    auto* self = static_cast<Impl*>(user);
    // A row outside the screen (where a resize once left the state layer's cursor) comes with line
    // information from outside the state's own array: it is neither read nor drawn.
    if (row < 0 || row >= self->grid.rows()) return 1;
    if (now->doublewidth == before->doublewidth && now->doubleheight == before->doubleheight) return 1;
    self->mark(VTermRect{row, row + 1, 0, self->grid.columns()});
    if (now->doublewidth)
      self->grid.erase(VTermRect{row, row + 1, self->grid.columns() / 2, self->grid.columns()}, false, self->pen);
    return 1;
  }
  static int onMoveCursor(VTermPos pos, VTermPos, int visible, void* user) {
    auto* self = static_cast<Impl*>(user);
    self->cursor.row = pos.row;
    self->cursor.column = pos.col;
    self->cursor.visible = visible != 0;
    return 1;
  }
  static int onTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<Impl*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE: self->cursor.visible = value->boolean; break;
      case VTERM_PROP_CURSORBLINK: self->cursor.blink = value->boolean; break;
      case VTERM_PROP_CURSORSHAPE:
        self->cursor.shape = value->number == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? CursorShape::underline
                             : value->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? CursorShape::bar
                                                                                : CursorShape::block;
        break;
      case VTERM_PROP_ALTSCREEN:
        // Entering clears the alternate screen (the state layer erases it); leaving shows the primary again.
        self->altScreen = value->boolean;
        self->grid.setAlternate(value->boolean);
        self->markAll();
        break;
      case VTERM_PROP_REVERSE:
        self->globalReverse = value->boolean;
        self->markAll();
        break;
      case VTERM_PROP_MOUSE:
        self->mouse = value->number == VTERM_PROP_MOUSE_CLICK  ? MouseReporting::clicks
                      : value->number == VTERM_PROP_MOUSE_DRAG ? MouseReporting::drags
                      : value->number == VTERM_PROP_MOUSE_MOVE ? MouseReporting::moves
                                                               : MouseReporting::none;
        break;
      case VTERM_PROP_TITLE:
        self->title = value->string ? value->string : "";
        if (self->events.titleChanged) self->events.titleChanged(self->title);
        break;
      default: break;
    }
    return 1;
  }
  static int onBell(void* user) {
    auto* self = static_cast<Impl*>(user);
    if (self->events.bell) self->events.bell();
    return 1;
  }
  static int onOsc(const char* command, size_t length, void*) {
    return isSwallowedOsc(std::string_view(command, length)) ? 1 : 0;
  }
  static void onOutput(const char* bytes, size_t length, void* user) {
    auto* self = static_cast<Impl*>(user);
    if (self->events.output) self->events.output(std::string_view(bytes, length));
  }

  // Output into the emulator, but for the sequences it would mishandle (see SequenceFilter); a character left
  // unfinished at the end is kept back (carry). False when nothing went in.
  bool write(std::string_view bytes) {
    using Action = SequenceFilter::Action;
    std::size_t done = 0;
    for (std::size_t at = filter.next(bytes, 0); at != SequenceFilter::none;) {
      const Action action = filter.action();
      if (action == Action::breakCharacter || action == Action::dropCharacter) {
        // The character's bytes end right before the byte that cut it short, or with the byte of a dropped one.
        const std::size_t end = action == Action::breakCharacter ? at : at + 1;
        pass(bytes.substr(done, end - done - std::min(filter.brokenLength(), end - done)));
        if (action == Action::breakCharacter) vterm_input_write(vt, "\xEF\xBF\xBD", 3);
        done = end;
        at = filter.next(bytes, end);
        continue;
      }
      // The bytes before this one, and this one itself where it goes on as it is.
      const bool itself =
          action == Action::openString || action == Action::closeString || action == Action::restoreCursor;
      pass(bytes.substr(done, at - done + (itself ? 1 : 0)));
      done = at + 1;
      switch (action) {
        case Action::repeat:
          vterm_input_write(vt, "\x18", 1);  // the emulator holds the sequence but its final byte: CAN ends it
          repeat();
          break;
        case Action::drop: vterm_input_write(vt, "\x18", 1); break;
        case Action::openString: inString = true; break;
        case Action::hold: break;
        case Action::closeString: closeString(""); break;
        case Action::endString: closeString("\x07"); break;
        case Action::cancelString: {
          closeString("\x18\x1b");
          // The byte goes on after the escape, and what the two start is handled as it would be alone.
          const Action then = filter.followUp();
          if (then != Action::openString && then != Action::restoreCursor) {
            done = at;
            break;
          }
          pass(bytes.substr(at, 1));
          if (then == Action::openString) {
            inString = true;
          } else {
            keepCursorOnScreen();
          }
          break;
        }
        case Action::restoreCursor: keepCursorOnScreen(); break;
        case Action::breakCharacter:
        case Action::dropCharacter: break;
      }
      at = filter.next(bytes, at + 1);
    }
    const std::size_t held = filter.unfinished();
    pass(bytes.substr(done, bytes.size() - held - done));
    carry.assign(bytes.substr(bytes.size() - held));
    return bytes.size() > held;
  }

  void pass(std::string_view bytes) {
    if (bytes.empty()) return;
    if (!inString) {
      vterm_input_write(vt, bytes.data(), bytes.size());
      return;
    }
    // A string longer than any a program sends on purpose keeps its start (clipboard payloads are dropped
    // in any case).
    string.append(bytes.substr(0, std::min(bytes.size(), maxString - std::min(maxString, string.size()))));
  }

  void closeString(std::string_view end) {
    inString = false;
    string.append(end);
    vterm_input_write(vt, string.data(), string.size());
    string.clear();
  }

  // The emulator keeps a scroll region's top through a resize, so a region a program set can end at or
  // below the new last row, and the next scroll in it would move rows of negative height. As other terminals
  // do, a resize gives the region back to the whole screen (a program redrawing after a resize sets its own
  // again), and the cursor stays where it is. The reset has to come between sequences: one under way is
  // dropped.
  void resetScrollRegion() {
    if (!filter.idle() || inString) {
      vterm_input_write(vt, "\x18", 1);
      filter.cancel();
      inString = false;
      string.clear();
    }
    VTermPos at;
    vterm_state_get_cursorpos(state, &at);
    const std::string reset =
        "\x1b[r\x1b[" + std::to_string(at.row + 1) + ";" + std::to_string(at.col + 1) + "H";
    vterm_input_write(vt, reset.data(), reset.size());
  }

  // A cursor just restored where a resize since the save has taken its row or column away goes back onto the
  // screen, as other terminals clamp it. A mode set that names no mode changes nothing, but the emulator then
  // bounds the cursor by the screen (by the margins in origin mode) as after any control. The place is taken
  // from the emulator afterwards: where it bounded the cursor itself, it did not report the move.
  void keepCursorOnScreen() {
    VTermPos at;
    vterm_state_get_cursorpos(state, &at);
    int rows = 0, cols = 0;
    vterm_get_size(vt, &rows, &cols);
    if (at.row >= rows || at.col >= cols) {
      vterm_input_write(vt, "\x1b[h", 3);
      vterm_state_get_cursorpos(state, &at);
    }
    cursor.row = at.row;
    cursor.column = at.col;
  }

  // The last character printed again as text, as many times as asked and as fit in the rest of the row.
  void repeat() {
    std::u32string_view character = filter.character();
    if (character.empty()) return;
    VTermPos pos;
    vterm_state_get_cursorpos(state, &pos);
    int rows = 0, cols = 0;
    vterm_get_size(vt, &rows, &cols);
    // The row's width is taken as the screen's: the emulator's line information (double-width lines) is
    // stale after a resize, and a repeat too long for a double-width line only wraps.
    const int times = std::min(filter.count(), std::max(0, cols - pos.col) / filter.width());
    if (times <= 0) return;
    std::string one;
    for (char32_t c : character) text::appendScalar(one, c);
    repeated.clear();
    repeated.reserve(one.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) repeated += one;
    vterm_input_write(vt, repeated.data(), repeated.size());
  }

  // The callbacks, set once on a new screen.
  void install() {
    static const VTermStateCallbacks stateCallbacks = {
        .putglyph = &onPutGlyph,
        .movecursor = &onMoveCursor,
        .scrollrect = &onScrollRect,
        .moverect = nullptr,  // every move comes through scrollrect
        .erase = &onErase,
        .initpen = nullptr,
        .setpenattr = &onSetPenAttr,
        .settermprop = &onTermProp,
        .bell = &onBell,
        .resize = &onResize,
        .setlineinfo = &onLineInfo,
    };
    static const VTermParserCallbacks fallbacks = {
        .text = nullptr,
        .control = nullptr,
        .escape = nullptr,
        .csi = nullptr,
        .osc = &onOsc,
        .dcs = nullptr,
        .resize = nullptr,
    };
    vterm_output_set_callback(vt, &onOutput, this);
    vterm_state_set_callbacks(state, &stateCallbacks, this);
    vterm_state_set_unrecognised_fallbacks(state, &fallbacks, this);
  }
};



TerminalScreen::TerminalScreen(int rows, int columns, std::size_t scrollbackLines)
    : impl_(std::make_unique<Impl>(clampRows(rows), clampColumns(columns), scrollbackLines)) {
  Impl& s = *impl_;
  s.vt = vterm_new(clampRows(rows), clampColumns(columns));
  vterm_set_utf8(s.vt, 1);
  s.state = vterm_obtain_state(s.vt);
  s.install();
  vterm_state_reset(s.state, 1);
  s.damage.assign(s.damage.size(), RowDamage{});
  s.anyDamage = false;
}

TerminalScreen::~TerminalScreen() { vterm_free(impl_->vt); }

void TerminalScreen::setEvents(Events events) { impl_->events = std::move(events); }

void TerminalScreen::feed(std::string_view bytes) {
  if (bytes.empty()) return;
  Impl& s = *impl_;
  // A character the last piece left unfinished is read again at the head of this one.
  if (!s.carry.empty()) {
    s.filter.rereadUnfinished();
    s.joined.assign(s.carry);
    s.joined.append(bytes);
    bytes = s.joined;
  }
  if (s.write(bytes)) s.notify();
}

void TerminalScreen::feedOwnLine(std::string_view text) {
  std::string bytes;
  if (impl_->cursor.column != 0) bytes += "\r\n";
  bytes += "\x1b[0;38;2;";
  bytes += std::to_string(ownLineGrey.red) + ";" + std::to_string(ownLineGrey.green) + ";" +
           std::to_string(ownLineGrey.blue) + "m";
  for (char c : text)  // the text is shown, never interpreted
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) bytes.push_back(c);
  bytes += "\x1b[0m\r\n";
  feed(bytes);
}

void TerminalScreen::resize(int rows, int columns) {
  rows = clampRows(rows);
  columns = clampColumns(columns);
  const bool fewerRows = rows < impl_->grid.rows();
  vterm_set_size(impl_->vt, rows, columns);  // the state layer resizes the grid through its callback
  if (fewerRows) impl_->resetScrollRegion();
  impl_->markAll();
  impl_->notify();
}

int TerminalScreen::rows() const { return impl_->grid.rows(); }

int TerminalScreen::columns() const { return impl_->grid.columns(); }

TerminalCell TerminalScreen::cell(int row, int column) const {
  TerminalCell out;
  if (impl_->grid.contains(row, column)) impl_->convert(impl_->grid.row(row), column, out);
  return out;
}

void TerminalScreen::rowCells(int row, std::vector<TerminalCell>& cells) const {
  const int cols = columns();
  cells.resize(static_cast<std::size_t>(cols));
  if (!impl_->grid.contains(row, 0)) {
    std::fill(cells.begin(), cells.end(), TerminalCell{});
    return;
  }
  const GridCell* in = impl_->grid.row(row);
  for (int c = 0; c < cols; ++c) impl_->convert(in, c, cells[static_cast<std::size_t>(c)]);
}

bool TerminalScreen::rowWrapped(int row) const {
  const int last = columns() - 1;
  return impl_->grid.contains(row, last) && impl_->grid.row(row)[last].chars[0] != 0;
}

std::string TerminalScreen::rowText(int row) const {
  std::string out;
  if (!impl_->grid.contains(row, 0)) return out;
  const GridCell* cells = impl_->grid.row(row);
  std::size_t kept = 0;
  const int cols = columns();
  for (int c = 0; c < cols; ++c) {
    const GridCell& in = cells[c];
    if (in.chars[0] == ScreenGrid::rightHalf) continue;
    if (in.chars[0] == 0) {
      out.push_back(' ');
      continue;
    }
    for (int k = 0; k < GridCell::maxChars && in.chars[k] != 0; ++k) text::appendScalar(out, in.chars[k]);
    kept = out.size();
  }
  out.resize(kept);
  return out;
}

TerminalCursor TerminalScreen::cursor() const { return impl_->cursor; }
const std::string& TerminalScreen::title() const { return impl_->title; }
bool TerminalScreen::alternateScreen() const { return impl_->altScreen; }
const Scrollback& TerminalScreen::scrollback() const { return impl_->scrollback; }
MouseReporting TerminalScreen::mouseReporting() const { return impl_->mouse; }

void TerminalScreen::setPalette(const std::array<TerminalColor, 16>& colors) {
  for (int i = 0; i < 16; ++i) {
    VTermColor color;
    vterm_color_rgb(&color, colors[i].red, colors[i].green, colors[i].blue);
    vterm_state_set_palette_color(impl_->state, i, &color);
  }
  impl_->haveLast[0] = impl_->haveLast[1] = false;  // the cached conversions may name an indexed colour
}

void TerminalScreen::mouseMove(int row, int column, std::uint8_t modifiers) {
  vterm_mouse_move(impl_->vt, row, column, static_cast<VTermModifier>(modifiers));
}

void TerminalScreen::mouseButton(int button, bool pressed, std::uint8_t modifiers) {
  vterm_mouse_button(impl_->vt, button, pressed, static_cast<VTermModifier>(modifiers));
}

void TerminalScreen::key(TerminalKey key, std::uint8_t modifiers) {
  vterm_keyboard_key(impl_->vt, vtermKey(key), static_cast<VTermModifier>(modifiers));
}

void TerminalScreen::text(std::string_view utf8, std::uint8_t modifiers) {
  for (std::size_t offset = 0; offset < utf8.size();) {
    text::ScalarAt s = text::scalarAt(utf8, offset);
    vterm_keyboard_unichar(impl_->vt, s.scalar, static_cast<VTermModifier>(modifiers));
    offset += s.length;
  }
}

void TerminalScreen::paste(std::string_view utf8) {
  static constexpr std::string_view endMarker = "\x1b[201~";
  std::string body;
  body.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8.substr(i, endMarker.size()) == endMarker) {
      i += endMarker.size() - 1;
      continue;
    }
    char c = utf8[i];
    if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
    body.push_back(c == '\n' ? '\r' : c);
  }
  vterm_keyboard_start_paste(impl_->vt);
  if (impl_->events.output && !body.empty()) impl_->events.output(body);
  vterm_keyboard_end_paste(impl_->vt);
}

}  // namespace quv::app
