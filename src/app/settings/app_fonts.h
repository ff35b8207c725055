// The font families the fonts page offers for an area, and the font a chosen family and size resolve to (the
// page's preview and the terminal panes use the same rule).
#pragma once

#include <QtCore/QStringList>
#include <QtGui/QFont>

#include "core/settings/font_preferences.h"

namespace quv::app {

struct AppFonts {
  using Area = font_preferences::Area;

  // Chat: every family in the font database's order. Terminal: the fixed-pitch families, sorted without
  // regard to case. Both leave out names beginning with "." and fontconfig's generic aliases ("Sans Serif",
  // "Serif", "Monospace"), which the picker's first row stands for.
  static QStringList families(Area area);

  // A family the font database knows, at `size` pixels and normal weight; otherwise (an empty or missing
  // family) the system's fixed font for the terminal and its general font for the chat, at that size. Hangul
  // falls to the app's Korean face.
  static QFont resolve(Area area, const QString& family, int size);
};

}  // namespace quv::app
