// A process-wide flag that goes on once the app accepts input from a paired device and never goes off.
#pragma once

#include <mutex>

namespace quv {

class RemoteGuardFlag {
 public:
  static RemoteGuardFlag& process();
  bool isOn() const;
  // True only for the call that switched it on.
  bool turnOn();
  // Off again, as in a new process: for tests that run one app model after another in one process. The app
  // never calls it.
  void resetForNextModel();

 private:
  mutable std::mutex lock;
  bool on = false;
};

}  // namespace quv
