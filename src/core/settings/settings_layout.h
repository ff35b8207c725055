// How the settings window lays out its pages: the account and about pages are places of their own, every
// other tab is an app settings page, and a stored page name that is not such a page opens the general one.
#pragma once

#include <array>
#include <string_view>
#include <variant>

#include "core/settings/settings_tab.h"

namespace quv::settings_layout {

struct App {
  SettingsTab tab;
  friend bool operator==(const App&, const App&) = default;
};
struct Account {
  friend bool operator==(const Account&, const Account&) = default;
};
struct About {
  friend bool operator==(const About&, const About&) = default;
};
using Target = std::variant<App, Account, About>;

// Every tab but account and about, in declaration order.
inline constexpr std::array<SettingsTab, 10> appTabs{
    SettingsTab::general, SettingsTab::font,   SettingsTab::models, SettingsTab::permissions, SettingsTab::mcp,
    SettingsTab::webSearch, SettingsTab::agents, SettingsTab::hooks, SettingsTab::workflow, SettingsTab::usage};

Target target(SettingsTab tab);
// The app page a stored name names; general for anything else, the account and about tabs included.
SettingsTab appTab(std::string_view rawValue);

}  // namespace quv::settings_layout
