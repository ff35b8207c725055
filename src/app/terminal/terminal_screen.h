// The terminal's screen state over libvterm: output bytes of the process go in through feed(), cells, cursor,
// title and scroll-back come out; keys, text and pastes become the bytes sent to the process, and so do the
// answers to its queries (device attributes, cursor reports). Plain C++, one thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/terminal/scrollback.h"
#include "app/terminal/terminal_cell.h"

namespace quv::app {

// The columns changed in one row since the last notice: [first, end).
struct RowDamage {
  int row = 0;
  int first = 0;
  int end = 0;
  bool operator==(const RowDamage&) const = default;
};

struct ScreenDamage {
  std::vector<RowDamage> rows;  // ascending by row, one entry a row
  bool scrolled = false;        // lines went into or came back from the scroll-back
};

enum class TerminalKey : std::uint8_t {
  enter, tab, backspace, escape, up, down, left, right, insert, del, home, end, pageUp, pageDown,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
};

// What mouse events the program asked for (none: the mouse is the terminal's own, for selecting).
enum class MouseReporting : std::uint8_t { none, clicks, drags, moves };

// Modifier bits, as the keyboard reports them.
enum TerminalModifier : std::uint8_t { modNone = 0, modShift = 1, modAlt = 2, modCtrl = 4 };

class TerminalScreen {
 public:
  struct Events {
    std::function<void(std::string_view bytes)> output;  // to the process
    std::function<void(const ScreenDamage&)> damaged;     // at most once a feed
    std::function<void(const std::string&)> titleChanged;
    std::function<void()> bell;
  };

  // The look of the app's own lines: programs' faint text shows normal (the emulator has no faint attribute),
  // the app's own notices are drawn in this grey.
  static constexpr TerminalColor ownLineGrey{0x8a, 0x8a, 0x8a};

  // Sizes are clamped as by resize().
  TerminalScreen(int rows, int columns, std::size_t scrollbackLines = Scrollback::defaultCapacity);
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  void setEvents(Events events);

  // Output of the process, in any pieces: a character or a sequence split across feeds is put together.
  void feed(std::string_view bytes);
  // A line of the app's own (a notice such as the end of the shell), on a fresh line, in ownLineGrey.
  void feedOwnLine(std::string_view text);
  // Rows clamped to 1..65535, columns to 2..65535 (a wide character needs two). Lines are not re-wrapped.
  void resize(int rows, int columns);

  int rows() const;
  int columns() const;
  TerminalCell cell(int row, int column) const;
  // Every cell of row `row`, into `cells` (resized to the columns).
  void rowCells(int row, std::vector<TerminalCell>& cells) const;
  // Whether row `row` is filled to its last column, so that its text likely goes on in the next row (the
  // emulator keeps no mark of a soft wrap).
  bool rowWrapped(int row) const;
  // Row `row` as text: code points of every cell, a space for a blank one, trailing blanks dropped.
  std::string rowText(int row) const;
  TerminalCursor cursor() const;
  const std::string& title() const;
  bool alternateScreen() const;
  MouseReporting mouseReporting() const;
  const Scrollback& scrollback() const;

  // The colours of the 16 indexed colours (0-7 normal, 8-15 bright); cells already drawn in them take the
  // new ones, lines already in the scroll-back keep theirs.
  void setPalette(const std::array<TerminalColor, 16>& colors);

  void key(TerminalKey key, std::uint8_t modifiers = modNone);
  // A mouse event at a cell, for a program that asked for them: buttons 1-3 left, middle, right, 4 and 5 the
  // wheel up and down.
  void mouseMove(int row, int column, std::uint8_t modifiers = modNone);
  void mouseButton(int button, bool pressed, std::uint8_t modifiers = modNone);
  // Typed text (UTF-8), code point by code point.
  void text(std::string_view utf8, std::uint8_t modifiers = modNone);
  // Pasted text: line ends sent as CR; inside the bracketed-paste markers when the program asked for them,
  // with any end marker inside the text removed so the paste cannot end early.
  void paste(std::string_view utf8);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quv::app
