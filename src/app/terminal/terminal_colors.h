// The terminal's colours: its default text and background (the palette's Text and Base unless set), and the 16
// indexed colours, one set for the light and one for the dark appearance.
#pragma once

#include <QtGui/QColor>

#include <array>

#include "app/platform/appearance.h"
#include "app/terminal/terminal_cell.h"

class QPalette;

namespace quv::app {

using TerminalPalette = std::array<TerminalColor, 16>;

struct TerminalColors {
  QColor foreground;
  QColor background;
  TerminalPalette palette{};
};

// 0-7 the normal colours, 8-15 the bright ones, chosen to read on the appearance's background.
const TerminalPalette& terminalPalette(ColorScheme scheme);

// The default text and background from `palette`'s Text and Base, the indexed colours of `scheme`.
TerminalColors terminalColors(ColorScheme scheme, const QPalette& palette);

inline QColor toQColor(TerminalColor color) { return QColor(color.red, color.green, color.blue); }

}  // namespace quv::app
