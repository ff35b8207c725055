// Fake desktop sources: a network monitor and a sleep source that report from threads of their own, as GIO and
// the D-Bus reader do, so tests see the model hear them on the main thread.
#pragma once

#include <thread>

#include "app/model/runtime/desktop_state.h"

namespace quv::test {

class FakeNetworkMonitor {
 public:
  explicit FakeNetworkMonitor(app::Reachability& target) : target_(target) {}
  // Reports from another thread and returns once it has been reported.
  void set(bool reachable) {
    std::jthread([this, reachable] { target_.report(reachable); }).join();
  }

 private:
  app::Reachability& target_;
};

class FakeSleepSource {
 public:
  explicit FakeSleepSource(app::Power& target) : target_(target) {}
  void prepareForSleep(bool sleeping) {
    std::jthread([this, sleeping] { target_.report(sleeping); }).join();
  }

 private:
  app::Power& target_;
};

}  // namespace quv::test
