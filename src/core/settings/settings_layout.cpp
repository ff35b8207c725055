/*
 * Maps a tab to its place in the window and a stored name to an app page; a tab added later
 * becomes an app page unless both functions exclude it.
 */
#include "core/settings/settings_layout.h"

namespace quv::settings_layout {

Target target(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::account: return Account{};
    case SettingsTab::about: return About{};
    default: return App{tab};
  }
}

SettingsTab appTab(std::string_view rawValue) {
  const auto tab = settings_tab::fromRawValue(rawValue);
  if (!tab || *tab == SettingsTab::account || *tab == SettingsTab::about) return SettingsTab::general;
  return *tab;
}

}  // namespace quv::settings_layout
