/*
 * Maps each area to a pair of user-default keys and reads, writes or removes the font stored under
 * them. The size goes through clamp() on the way in and on the way out, so a value stored out of
 * range by other means still reads back within it. The family is passed on unchecked.
 */
#include "core/settings/font_preferences.h"

#include <algorithm>
#include <cmath>

namespace quv::font_preferences {

std::string_view rawValue(Area area) { return area == Area::chat ? "chat" : "terminal"; }

std::optional<Area> areaFromRawValue(std::string_view text) {
  for (Area area : allAreas) {
    if (rawValue(area) == text) return area;
  }
  return std::nullopt;
}

FontChoice defaultChoice(Area area) { return {"", area == Area::chat ? 13.0 : 12.0}; }

std::string familyKey(Area area) { return "quv.font." + std::string(rawValue(area)) + ".family"; }

std::string sizeKey(Area area) { return "quv.font." + std::string(rawValue(area)) + ".size"; }

double clamp(double size) {
  // Tested first because a NaN would pass through both rounding and clamping. Infinity also gives
  // the minimum, while a finite 40 gives 32 and 12.5 gives 13.
  if (!std::isfinite(size)) return minSize;
  return std::clamp(std::round(size), minSize, maxSize);
}

FontChoice choice(Area area, const UserDefaults& defaults) {
  return {defaults.text(familyKey(area)).value_or(""),
          clamp(defaults.number(sizeKey(area)).value_or(defaultChoice(area).size))};
}

void save(const FontChoice& choice, Area area, UserDefaults& defaults) {
  defaults.setText(familyKey(area), choice.family);
  defaults.setNumber(sizeKey(area), clamp(choice.size));
}

void reset(Area area, UserDefaults& defaults) {
  defaults.remove(familyKey(area));
  defaults.remove(sizeKey(area));
}

}  // namespace quv::font_preferences
