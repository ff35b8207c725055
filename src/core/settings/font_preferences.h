// The font family and size the user chose for the chat and for the terminal, kept in the user defaults
// under "quv.font.<area>.family" and "quv.font.<area>.size", with their defaults and the size range.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/settings/user_defaults.h"

namespace quv {

struct FontChoice {
  std::string family;  // empty: the system font
  double size = 13;
  bool isSystem() const { return family.empty(); }
  friend bool operator==(const FontChoice&, const FontChoice&) = default;
};

namespace font_preferences {

enum class Area { chat, terminal };
inline constexpr std::array<Area, 2> allAreas{Area::chat, Area::terminal};
std::string_view rawValue(Area area);  // "chat", "terminal"
std::optional<Area> areaFromRawValue(std::string_view text);

inline constexpr double minSize = 9;
inline constexpr double maxSize = 32;

FontChoice defaultChoice(Area area);
std::string familyKey(Area area);
std::string sizeKey(Area area);
// Not finite: 9; otherwise rounded half away from zero, then brought into 9...32.
double clamp(double size);
// The stored choice: the stored family or ""; the stored size when it is a number, else the area's
// default, then clamped.
FontChoice choice(Area area, const UserDefaults& defaults);
void save(const FontChoice& choice, Area area, UserDefaults& defaults);
// Removes the area's two keys, so its defaults apply again.
void reset(Area area, UserDefaults& defaults);

}  // namespace font_preferences
}  // namespace quv
