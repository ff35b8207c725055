/*
 * Defines the palette as light and dark pairs, with derived tints, aliases and a table of the base
 * colours. The definitions are initialised from top to bottom, so a colour must stand above those
 * computed from it.
 */
#include "app/style/quv_colors.h"

#include <array>

namespace quv::app {

namespace {

// Each byte is one channel: 0x8A5A12 gives red 138, green 90, blue 18. Bits above the lowest 24
// are dropped.
QColor rgb(unsigned value) {
  return QColor::fromRgb(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

// Works on a copy, so `ink` itself keeps its full opacity.
ColorPair withAlpha(ColorPair pair, qreal alpha) {
  pair.light.setAlphaF(float(alpha));
  pair.dark.setAlphaF(float(alpha));
  return pair;
}

}  // namespace

ColorPair QuvColors::dynamic(unsigned light, unsigned dark) { return ColorPair{rgb(light), rgb(dark)}; }

QColor QuvColors::resolve(const ColorPair& pair, ColorScheme scheme) {
  return scheme == ColorScheme::dark ? pair.dark : pair.light;
}

const ColorPair QuvColors::amber = dynamic(0x8A5A12, 0xD4A95E);
const ColorPair QuvColors::red = dynamic(0xA5342D, 0xE58A84);
const ColorPair QuvColors::blue = dynamic(0x2F4A66, 0x9DB6CE);
const ColorPair QuvColors::green = dynamic(0x2F6B4A, 0x7FC09A);
const ColorPair QuvColors::ink = dynamic(0x14171A, 0xEEF1F4);
const ColorPair QuvColors::paper = dynamic(0xFAFBFC, 0x0F1215);
const ColorPair QuvColors::surface = dynamic(0xF1F3F5, 0x1A1E23);
const ColorPair QuvColors::chip = dynamic(0xE8ECF0, 0x2A3037);
const ColorPair QuvColors::chipHover = dynamic(0xDFE4E9, 0x343B43);
const ColorPair QuvColors::field = dynamic(0xFFFFFF, 0x0A0D10);
const ColorPair QuvColors::border = dynamic(0x8A939C, 0x78828C);
const ColorPair QuvColors::pill = dynamic(0xE3E9F0, 0x27313B);
const ColorPair QuvColors::muted = dynamic(0x565E66, 0xA3ABB3);
const ColorPair QuvColors::rail = dynamic(0xECEFF2, 0x1F242A);

const ColorPair QuvColors::secondary = withAlpha(ink, 0.5);
const ColorPair QuvColors::tertiary = withAlpha(ink, 0.26);

// These are references, not copies: an alias is the same object as its palette colour.
const ColorPair& QuvColors::warning = amber;
const ColorPair& QuvColors::danger = red;
const ColorPair& QuvColors::accent = blue;
const ColorPair& QuvColors::success = green;
const ColorPair& QuvColors::panel = surface;
const ColorPair& QuvColors::userBubble = ink;
const ColorPair& QuvColors::userText = paper;

std::span<const NamedColor> QuvColors::table() {
  // The rows are copied on the first call and kept for the rest of the run, so the returned span
  // stays valid. The array's size is fixed: a new colour needs both a row and a larger count.
  static const std::array<NamedColor, 14> rows{{
      {"amber", amber},
      {"red", red},
      {"blue", blue},
      {"green", green},
      {"ink", ink},
      {"paper", paper},
      {"surface", surface},
      {"chip", chip},
      {"chipHover", chipHover},
      {"field", field},
      {"border", border},
      {"pill", pill},
      {"muted", muted},
      {"rail", rail},
  }};
  return rows;
}

}  // namespace quv::app
