// The app's named colours: each a pair of 0xRRGGBB values for the light and the dark appearance, resolved when
// a widget paints (Appearance::resolve), so a change of appearance only needs a repaint.
#pragma once

#include <span>
#include <string_view>

#include "app/platform/appearance.h"

namespace quv::app {

struct NamedColor {
  std::string_view name;
  ColorPair pair;
};

struct QuvColors {
  // A colour that follows the appearance: `dark` in the dark one, `light` in any other.
  static ColorPair dynamic(unsigned light, unsigned dark);
  // The pair's value in `scheme`; only the dark scheme gives the dark value.
  static QColor resolve(const ColorPair& pair, ColorScheme scheme);

  // The palette, one row per named colour.
  static std::span<const NamedColor> table();

  static const ColorPair amber, red, blue, green, ink, paper, surface, chip, chipHover, field, border, pill, muted,
      rail;

  // Ink at 50 % and 26 %: secondary and tertiary text and glyphs.
  static const ColorPair secondary, tertiary;

  // The names the views use for some of the palette.
  static const ColorPair &warning, &danger, &accent, &success, &panel, &userBubble, &userText;
};

}  // namespace quv::app
