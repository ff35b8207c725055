// The install at quit: once the app has gone, the release waiting in the ready folder is proven against the
// keys the app passed and unpacked into the install as the new current version. The app is not started again;
// its next start runs the new version. Every outcome is one "auto-install: " line of the log.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/update/app_version.h"
#include "core/update/helper/app_process.h"

namespace quv {

struct AutoInstallRequest {
  std::filesystem::path program;     // the app's program, inside the install it replaces
  std::filesystem::path dataFolder;  // where the ready folder is
  AppVersion version;                // the ready release to install
  std::vector<std::string> keys;     // the keys its checksum list must be signed with
  std::chrono::milliseconds quitWait{60'000};
};

// The exit status of the helper: 0 when installed, 1 otherwise (the install then is as it was).
int autoInstall(const AppProcess& app, const AutoInstallRequest& request, int log);

}  // namespace quv
