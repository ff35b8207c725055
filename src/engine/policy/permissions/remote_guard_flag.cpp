/*
 * Keeps one on/off flag for the whole process, with each access made under the same lock so that
 * threads can share it.
 */
#include "engine/policy/permissions/remote_guard_flag.h"

namespace quv {

RemoteGuardFlag& RemoteGuardFlag::process() {
  // Created once and never deleted, so the flag can still be read while static objects are
  // destroyed at exit.
  static RemoteGuardFlag* shared = new RemoteGuardFlag();
  return *shared;
}

bool RemoteGuardFlag::isOn() const {
  std::lock_guard guard(lock);
  return on;
}

bool RemoteGuardFlag::turnOn() {
  std::lock_guard guard(lock);
  // The test and the change happen under one lock, so of several threads calling at once exactly
  // one gets true and can do the work that belongs to switching on.
  if (on) return false;
  on = true;
  return true;
}

void RemoteGuardFlag::resetForNextModel() {
  std::lock_guard guard(lock);
  // After this, the next turnOn returns true again, so work tied to switching on would run once
  // more.
  on = false;
}

}  // namespace quv
