/*
 * Waits for the app to quit, finds its install and the waiting release, and runs the verified
 * install, whose step reports decide whether a failed release is kept for another try.
 */
#include "core/update/helper/auto_install.h"

#include "core/update/helper/update_log.h"
#include "core/update/install/install_location.h"
#include "core/update/install/ready_folder.h"
#include "core/update/install/verified_install.h"

namespace quv {
namespace {

void say(int log, std::string_view text) { update_log::write(log, "auto-install: " + std::string(text)); }

}  // namespace

int autoInstall(const AppProcess& app, const AutoInstallRequest& request, int log) {
  if (!app.waitGone(request.quitWait)) {
    say(log, "the app did not quit; not installing");
    return 1;
  }
  auto location = InstallLocation::of(request.program);
  auto release = ReadyFolder::find(request.dataFolder, request.version);
  if (!location || !release) {
    say(log, "check or copy failed");
    return 1;
  }
  bool swapping = false;
  InstallHooks hooks{.step = [&swapping](std::string_view step) {
    // The "extracted" step divides the failures: before it the release itself is suspect, after it
    // only the swap can have failed.
    if (step == "extracted") swapping = true;
  }};
  auto installed = verifiedInstall(*location, *release, request.keys, {}, hooks);
  if (installed) {
    // Once installed, the waiting copy has served its purpose and must not be offered again.
    ReadyFolder::remove(request.dataFolder);
    say(log, "installed");
    return 0;
  }
  if (swapping) {
    // The ready folder is left alone here, so a later run can find the release again.
    say(log, "swap failed");
  } else {
    // A waiting release that fails its proof would fail at every quit.
    ReadyFolder::remove(request.dataFolder);
    say(log, "check or copy failed");
  }
  return 1;
}

}  // namespace quv
