// Where the app keeps its data: the data folder (sessions, preferences, logs) and the managed settings file.
// Tests build one over a temporary home.
#pragma once

#include <filesystem>
#include <string>

#include "engine/proc/process_spawn.h"

namespace quv::app {

struct AppPaths {
  std::filesystem::path dataRoot;
  std::filesystem::path managedSettings;

  // This process's: the data folder from XDG_DATA_HOME or the home folder, the managed file in /etc.
  static AppPaths system();
  // The same rules over a given environment and home folder.
  static AppPaths forHome(const Environment& environment, const std::string& home);
};

}  // namespace quv::app
