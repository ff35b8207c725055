// SettingsWindow: the app's one settings window. Opening it with a page stores the page as the remembered one
// first; then the window is made when missing, shown and raised. Its pages come from the settings window's
// own code; until then it is an empty window titled "설정".
#pragma once

#include <QtWidgets/QWidget>

#include <optional>

#include "app/model/runtime/preferences.h"
#include "core/settings/settings_tab.h"

namespace quv::app {

class SettingsWindow {
 public:
  static void open(Preferences& preferences, std::optional<SettingsTab> tab = std::nullopt);
  // The window once it was opened; nothing before.
  static QWidget* current();
  // Closes and drops the window (tests, and before the application goes).
  static void reset();
};

}  // namespace quv::app
