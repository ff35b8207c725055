// The pages of the settings window with their stored names: the name the window remembers as the last open
// page ("quv.settings.tab") and the one the settings slash command takes.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quv {

enum class SettingsTab {
  account,
  general,
  font,
  models,
  permissions,
  mcp,
  webSearch,
  agents,
  hooks,
  workflow,
  usage,
  about
};

namespace settings_tab {

inline constexpr std::string_view lastOpenKey = "quv.settings.tab";
inline constexpr std::array<SettingsTab, 12> allCases{
    SettingsTab::account,     SettingsTab::general,  SettingsTab::font,      SettingsTab::models,
    SettingsTab::permissions, SettingsTab::mcp,      SettingsTab::webSearch, SettingsTab::agents,
    SettingsTab::hooks,       SettingsTab::workflow, SettingsTab::usage,     SettingsTab::about};
// The stored name, equal to the case name ("webSearch").
std::string_view rawValue(SettingsTab tab);
// Exact and case-sensitive.
std::optional<SettingsTab> fromRawValue(std::string_view text);
// The page title's message key: "desktop.settings.tab." and the stored name.
std::string titleKey(SettingsTab tab);

}  // namespace settings_tab
}  // namespace quv
