// Network reachability from GIO's network monitor (Qt 6.4's own backend was seen to miss a default route
// coming and going), reported to the model's Reachability object.
#pragma once

#include "app/model/runtime/desktop_state.h"

namespace quv::app {

class GioReachability {
 public:
  // Reports the monitor's current state once it is set up (on a thread of its own, within a few turns of the
  // event loop) and every change after.
  explicit GioReachability(Reachability& reachability);
  ~GioReachability();
  GioReachability(const GioReachability&) = delete;
  GioReachability& operator=(const GioReachability&) = delete;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace quv::app
