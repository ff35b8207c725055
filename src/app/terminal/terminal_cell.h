// One cell of the terminal screen as the view paints it: its code points (a base character and its combining
// marks), its width in columns and its look, with colours already resolved to RGB.
#pragma once

#include <array>
#include <cstdint>

namespace quv::app {

struct TerminalColor {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const TerminalColor&) const = default;
};

enum class UnderlineKind : std::uint8_t { none, single, doubled, curly };

struct TerminalStyle {
  TerminalColor foreground;
  TerminalColor background;
  bool defaultForeground = true;  // the theme's colour; `foreground` holds the screen's default for it
  bool defaultBackground = true;
  bool bold = false;
  bool italic = false;
  bool reverse = false;
  bool strike = false;
  bool blink = false;
  UnderlineKind underline = UnderlineKind::none;
  bool operator==(const TerminalStyle&) const = default;
};

struct TerminalCell {
  static constexpr int maxCodePoints = 6;
  std::array<char32_t, maxCodePoints> codePoints{};  // the first `count` are used; none for a blank cell
  std::uint8_t count = 0;
  std::uint8_t width = 1;  // 1; 2 for a wide character, whose right half is the next cell, of width 0
  TerminalStyle style;
  bool operator==(const TerminalCell&) const = default;
};

enum class CursorShape : std::uint8_t { block, underline, bar };

struct TerminalCursor {
  int row = 0;
  int column = 0;
  bool visible = true;
  bool blink = true;
  CursorShape shape = CursorShape::block;
  bool operator==(const TerminalCursor&) const = default;
};

}  // namespace quv::app
