/*
 * Builds the app's two data locations, from the process's own surroundings or from given ones; the
 * managed settings path is the same in both.
 */
#include "app/model/runtime/app_paths.h"

#include "core/settings/settings_stack.h"
#include "core/workspace/workspace.h"

namespace quv::app {

AppPaths AppPaths::system() {
  return AppPaths{Workspace::defaultRoot(), std::filesystem::path(SettingsStack::managedPath)};
}

AppPaths AppPaths::forHome(const Environment& environment, const std::string& home) {
  return AppPaths{Workspace::defaultRoot(environment, home), std::filesystem::path(SettingsStack::managedPath)};
}

}  // namespace quv::app
