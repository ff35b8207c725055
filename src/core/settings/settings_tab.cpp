/*
 * Turns tabs into stored names, names back into tabs, and tabs into title keys, all from one name
 * table.
 */
#include "core/settings/settings_tab.h"

namespace quv::settings_tab {

std::string_view rawValue(SettingsTab tab) {
  // Indexed by enum value, so it must follow the declaration order: webSearch is 6 and names[6] is
  // "webSearch".
  static constexpr std::string_view names[] = {"account",   "general", "font",  "models",   "permissions", "mcp",
                                               "webSearch", "agents",  "hooks", "workflow", "usage",       "about"};
  return names[static_cast<std::size_t>(tab)];
}

std::optional<SettingsTab> fromRawValue(std::string_view text) {
  for (SettingsTab tab : allCases) {
    if (rawValue(tab) == text) return tab;
  }
  return std::nullopt;
}

std::string titleKey(SettingsTab tab) { return "desktop.settings.tab." + std::string(rawValue(tab)); }

}  // namespace quv::settings_tab
