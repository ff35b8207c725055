#include "app/terminal/terminal_screen.h"

#include <vterm.h>

#include <algorithm>
#include <cstring>

#include "app/terminal/sequence_filter.h"
#include "engine/base/text.h"

namespace quv::app {

namespace {

constexpr int maxSide = 65'535;
// libvterm 0.1.4 writes the right half of a wide character to the next cell without checking that the row
// has one: a single-column screen dereferences a null cell on the first wide character it is fed. Two
// columns always leave room for one.
constexpr int minColumns = 2;
constexpr std::size_t maxString = 64 * 1024;
constexpr std::uint32_t wideRightHalf = 0xFFFFFFFFu;  // libvterm's mark for the cell after a wide character

int clampRows(int value) { return std::clamp(value, 1, maxSide); }
int clampColumns(int value) { return std::clamp(value, minColumns, maxSide); }

// OSC numbers a program may send that the terminal takes and drops without effect or answer: clipboard
// access (52), the working folder (7), hyperlinks (8) and another terminal's extensions (1337).
bool isSwallowedOsc(std::string_view command) {
  std::size_t semicolon = command.find(';');
  std::string_view number = command.substr(0, semicolon);
  return number == "52" || number == "7" || number == "8" || number == "1337";
}

// The length of the UTF-8 sequence a lead byte announces; 0 for a byte that cannot lead one.
std::size_t sequenceLength(unsigned char lead) {
  return lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
}

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The length of an unfinished UTF-8 sequence at the end: a lead byte followed by fewer continuation bytes
// than it announces.
std::size_t unfinishedTail(std::string_view bytes) {
  std::size_t n = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    if (isContinuation(bytes[n - back])) continue;  // look further back
    return sequenceLength(static_cast<unsigned char>(bytes[n - back])) > back ? back : 0;
  }
  return 0;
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
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;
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
  std::string carry;  // an unfinished UTF-8 character from the end of the last feed
  SequenceFilter filter;
  bool inString = false;  // gathering an OSC or DCS string, passed on whole when it ends
  std::string string;
  std::string repeated;
  // The last colours converted, since runs of equal colour are the rule.
  VTermColor lastColor[2]{};
  TerminalColor lastRgb[2]{};
  bool haveLast[2]{false, false};
  std::vector<TerminalCell> lineBuffer;

  explicit Impl(std::size_t scrollbackLines) : scrollback(scrollbackLines) {}

  TerminalColor rgb(VTermColor color, int which) {
    if (haveLast[which] && std::memcmp(&color, &lastColor[which], sizeof color) == 0) return lastRgb[which];
    lastColor[which] = color;
    haveLast[which] = true;
    vterm_screen_convert_color_to_rgb(screen, &color);
    lastRgb[which] = TerminalColor{color.rgb.red, color.rgb.green, color.rgb.blue};
    return lastRgb[which];
  }

  void convert(const VTermScreenCell& in, TerminalCell& out) {
    out = TerminalCell{};
    if (in.chars[0] == wideRightHalf) {
      out.width = 0;
    } else {
      int n = 0;
      while (n < VTERM_MAX_CHARS_PER_CELL && in.chars[n] != 0) {
        out.codePoints[n] = in.chars[n];
        ++n;
      }
      out.count = static_cast<std::uint8_t>(n);
      out.width = static_cast<std::uint8_t>(in.width == 2 ? 2 : 1);
    }
    out.style = styleOf(in);
  }

  TerminalStyle styleOf(const VTermScreenCell& in) {
    TerminalStyle s;
    s.defaultForeground = VTERM_COLOR_IS_DEFAULT_FG(&in.fg);
    s.defaultBackground = VTERM_COLOR_IS_DEFAULT_BG(&in.bg);
    s.foreground = rgb(in.fg, 0);
    s.background = rgb(in.bg, 1);
    s.bold = in.attrs.bold;
    s.italic = in.attrs.italic;
    s.reverse = in.attrs.reverse;
    s.strike = in.attrs.strike;
    s.blink = in.attrs.blink;
    s.underline = static_cast<UnderlineKind>(in.attrs.underline);
    return s;
  }

  void toVterm(const TerminalCell& in, VTermScreenCell& out) {
    std::memset(&out, 0, sizeof out);
    for (int i = 0; i < in.count; ++i) out.chars[i] = in.codePoints[i];
    out.width = static_cast<char>(in.width == 2 ? 2 : 1);
    const TerminalStyle& s = in.style;
    vterm_color_rgb(&out.fg, s.foreground.red, s.foreground.green, s.foreground.blue);
    vterm_color_rgb(&out.bg, s.background.red, s.background.green, s.background.blue);
    if (s.defaultForeground) out.fg.type |= VTERM_COLOR_DEFAULT_FG;
    if (s.defaultBackground) out.bg.type |= VTERM_COLOR_DEFAULT_BG;
    out.attrs.bold = s.bold;
    out.attrs.italic = s.italic;
    out.attrs.reverse = s.reverse;
    out.attrs.strike = s.strike;
    out.attrs.blink = s.blink;
    out.attrs.underline = static_cast<unsigned>(s.underline);
  }

  void markRows(VTermRect rect) {
    int rows = 0, cols = 0;
    vterm_get_size(vt, &rows, &cols);
    if (static_cast<int>(damage.size()) != rows) damage.assign(rows, RowDamage{});
    for (int r = std::max(rect.start_row, 0); r < std::min(rect.end_row, rows); ++r) {
      RowDamage& d = damage[r];
      if (d.end == 0) {
        d.first = rect.start_col;
        d.end = rect.end_col;
      } else {
        d.first = std::min(d.first, rect.start_col);
        d.end = std::max(d.end, rect.end_col);
      }
    }
    anyDamage = true;
  }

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

  static int onDamage(VTermRect rect, void* user) {
    static_cast<Impl*>(user)->markRows(rect);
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
      case VTERM_PROP_ALTSCREEN: self->altScreen = value->boolean; break;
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
  static bool sameLook(const VTermScreenCell& a, const VTermScreenCell& b) {
    return a.attrs.bold == b.attrs.bold && a.attrs.underline == b.attrs.underline &&
           a.attrs.italic == b.attrs.italic && a.attrs.blink == b.attrs.blink && a.attrs.reverse == b.attrs.reverse &&
           a.attrs.strike == b.attrs.strike && std::memcmp(&a.fg, &b.fg, sizeof a.fg) == 0 &&
           std::memcmp(&a.bg, &b.bg, sizeof a.bg) == 0;
  }

  // A line leaving the top goes into the scroll-back as text, shapes and style runs written straight from the
  // emulator's cells: a new run only where the look changes, colours converted once a run.
  static int onPushLine(int cols, const VTermScreenCell* cells, void* user) {
    auto* self = static_cast<Impl*>(user);
    int used = cols;
    while (used > 0 && cells[used - 1].chars[0] == 0 && VTERM_COLOR_IS_DEFAULT_BG(&cells[used - 1].bg) &&
           !cells[used - 1].attrs.reverse)
      --used;
    Scrollback::Line& line = self->scrollback.pushLine();
    line.wrapped = cols > 0 && cells[cols - 1].chars[0] != 0;
    line.shape.resize(static_cast<std::size_t>(used));
    line.text.reserve(static_cast<std::size_t>(used));
    for (int i = 0; i < used; ++i) {
      const VTermScreenCell& cell = cells[i];
      if (cell.chars[0] == wideRightHalf) {
        line.shape[i] = 0;
      } else {
        int n = 0;
        for (; n < VTERM_MAX_CHARS_PER_CELL && cell.chars[n] != 0; ++n) {
          if (cell.chars[n] < 0x80)
            line.text.push_back(static_cast<char>(cell.chars[n]));
          else
            text::appendScalar(line.text, cell.chars[n]);
        }
        line.shape[i] = static_cast<std::uint8_t>(n | (cell.width == 2 ? 2 : 1) << 4);
      }
      if (i > 0 && sameLook(cell, cells[i - 1])) {
        ++line.runs.back().cells;
        continue;
      }
      TerminalStyle style = self->styleOf(cell);
      if (!line.runs.empty() && line.runs.back().style == style)
        ++line.runs.back().cells;
      else
        line.runs.push_back(Scrollback::Run{1, style});
    }
    self->scrolled = true;
    return 1;
  }
  static int onPopLine(int cols, VTermScreenCell* cells, void* user) {
    auto* self = static_cast<Impl*>(user);
    if (self->scrollback.size() == 0) return 0;
    if (static_cast<int>(self->lineBuffer.size()) < cols) self->lineBuffer.resize(cols);
    TerminalCell blank;
    self->scrollback.pop(self->lineBuffer.data(), cols, blank);
    VTermColor fg, bg;
    vterm_state_get_default_colors(self->state, &fg, &bg);
    for (int i = 0; i < cols; ++i) {
      TerminalCell& c = self->lineBuffer[i];
      if (c.count == 0 && c.style.defaultForeground && c.style.defaultBackground) {
        c.style.foreground = TerminalColor{fg.rgb.red, fg.rgb.green, fg.rgb.blue};
        c.style.background = TerminalColor{bg.rgb.red, bg.rgb.green, bg.rgb.blue};
      }
      self->toVterm(c, cells[i]);
    }
    // A wide character cut by the right edge becomes a blank.
    if (cols > 0 && cells[cols - 1].width == 2) {
      cells[cols - 1].chars[0] = 0;
      cells[cols - 1].width = 1;
    }
    self->scrolled = true;
    return 1;
  }
  static int onOsc(const char* command, size_t length, void*) {
    return isSwallowedOsc(std::string_view(command, length)) ? 1 : 0;
  }
  static void onOutput(const char* bytes, size_t length, void* user) {
    auto* self = static_cast<Impl*>(user);
    if (self->events.output) self->events.output(std::string_view(bytes, length));
  }

  // Output into the emulator, but for the sequences it would mishandle (see SequenceFilter).
  void write(std::string_view bytes) {
    using Action = SequenceFilter::Action;
    std::size_t done = 0;
    for (std::size_t at = filter.next(bytes, 0); at != SequenceFilter::none; at = filter.next(bytes, at + 1)) {
      const Action action = filter.action();
      // The bytes before this one, and this one itself where it goes on as it is.
      const bool itself = action == Action::openString || action == Action::closeString;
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
        case Action::cancelString:
          closeString("\x18\x1b");
          done = at;
          break;
      }
    }
    pass(bytes.substr(done));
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
    static const VTermScreenCallbacks screenCallbacks = {
        .damage = &onDamage,
        .moverect = nullptr,
        .movecursor = &onMoveCursor,
        .settermprop = &onTermProp,
        .bell = &onBell,
        .resize = nullptr,
        .sb_pushline = &onPushLine,
        .sb_popline = &onPopLine,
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
    vterm_screen_set_callbacks(screen, &screenCallbacks, this);
    vterm_screen_set_unrecognised_fallbacks(screen, &fallbacks, this);
  }
};


TerminalScreen::TerminalScreen(int rows, int columns, std::size_t scrollbackLines)
    : impl_(std::make_unique<Impl>(scrollbackLines)) {
  Impl& s = *impl_;
  s.vt = vterm_new(clampRows(rows), clampColumns(columns));
  vterm_set_utf8(s.vt, 1);
  s.state = vterm_obtain_state(s.vt);
  s.screen = vterm_obtain_screen(s.vt);
  s.install();
  vterm_screen_set_damage_merge(s.screen, VTERM_DAMAGE_SCREEN);
  vterm_screen_enable_altscreen(s.screen, 1);
  vterm_screen_reset(s.screen, 1);
  s.damage.assign(clampRows(rows), RowDamage{});
}

TerminalScreen::~TerminalScreen() { vterm_free(impl_->vt); }

void TerminalScreen::setEvents(Events events) { impl_->events = std::move(events); }

void TerminalScreen::feed(std::string_view bytes) {
  if (bytes.empty()) return;
  Impl& s = *impl_;
  // The emulator's decoder loses a character cut between two writes, so an unfinished one at the end waits
  // for the rest, which completes it from the start of the next piece.
  bool wrote = false;
  if (!s.carry.empty()) {
    const std::size_t need = sequenceLength(static_cast<unsigned char>(s.carry[0])) - s.carry.size();
    std::size_t take = 0;
    while (take < need && take < bytes.size() && isContinuation(bytes[take])) ++take;
    s.carry.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (take < need && bytes.empty()) return;  // still unfinished
    s.write(s.carry);  // whole, or cut short by a byte that cannot continue it
    s.carry.clear();
    wrote = true;
  }
  const std::size_t whole = bytes.size() - unfinishedTail(bytes);
  s.carry.assign(bytes.substr(whole));
  if (whole > 0) {
    s.write(bytes.substr(0, whole));
    wrote = true;
  }
  if (!wrote) return;
  vterm_screen_flush_damage(s.screen);
  s.notify();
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
  vterm_set_size(impl_->vt, rows, columns);
  impl_->damage.assign(rows, RowDamage{});
  vterm_screen_flush_damage(impl_->screen);
  impl_->markRows(VTermRect{0, rows, 0, columns});
  impl_->notify();
}

int TerminalScreen::rows() const {
  int r = 0, c = 0;
  vterm_get_size(impl_->vt, &r, &c);
  return r;
}

int TerminalScreen::columns() const {
  int r = 0, c = 0;
  vterm_get_size(impl_->vt, &r, &c);
  return c;
}

TerminalCell TerminalScreen::cell(int row, int column) const {
  VTermScreenCell in;
  TerminalCell out;
  if (!vterm_screen_get_cell(impl_->screen, VTermPos{row, column}, &in)) return out;
  impl_->convert(in, out);
  return out;
}

void TerminalScreen::rowCells(int row, std::vector<TerminalCell>& cells) const {
  const int cols = columns();
  cells.resize(static_cast<std::size_t>(cols));
  VTermScreenCell in;
  for (int c = 0; c < cols; ++c) {
    if (vterm_screen_get_cell(impl_->screen, VTermPos{row, c}, &in))
      impl_->convert(in, cells[static_cast<std::size_t>(c)]);
    else
      cells[static_cast<std::size_t>(c)] = TerminalCell{};
  }
}

bool TerminalScreen::rowWrapped(int row) const {
  VTermScreenCell in;
  return vterm_screen_get_cell(impl_->screen, VTermPos{row, columns() - 1}, &in) && in.chars[0] != 0;
}

std::string TerminalScreen::rowText(int row) const {
  std::string out;
  std::size_t kept = 0;
  int cols = columns();
  for (int c = 0; c < cols; ++c) {
    VTermScreenCell in;
    if (!vterm_screen_get_cell(impl_->screen, VTermPos{row, c}, &in)) break;
    if (in.chars[0] == wideRightHalf) continue;
    if (in.chars[0] == 0) {
      out.push_back(' ');
      continue;
    }
    for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && in.chars[k] != 0; ++k) text::appendScalar(out, in.chars[k]);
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
