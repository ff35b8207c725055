// What an install leaves behind when it is cut short (a crash, a kill, a quit mid-way) goes at the next start:
// unfinished version folders (`versions/.incoming-*`, a set-aside `versions/.replaced-*`), the app's download
// folders (`.work-*`) and fresh links that were never renamed into place (`current.new-*`, `previous.new-*`).
// Versions other than the one `current` names, the one `previous` names and the running one are pruned.
// Nothing is touched while an install holds the install's lock, and no folder that another quv still holds
// (its download's work folder, the version it runs from) or that a starting quv runs from goes.
#pragma once

#include "core/update/install/install_location.h"

namespace quv {

// Tidies the install; failures are ignored. False when an install was under way and nothing was done.
bool cleanUpInstall(const InstallLocation& location);

}  // namespace quv
