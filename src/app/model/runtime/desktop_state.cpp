/*
 * Carries reports from any thread to the main thread, where apply() compares them with the stored
 * state and emits a signal only on a difference. Because the comparison runs there, the state
 * needs no lock.
 */
#include "app/model/runtime/desktop_state.h"

#include "app/model/runtime/main_thread.h"

namespace quv::app {

void Focus::report(bool active) {
  postToMain(this, [this, active] { apply(active); });
}

void Focus::apply(bool active) {
  if (active_ == active) return;
  // Stored before the signal, so a directly connected slot that reads active() sees the new value.
  active_ = active;
  emit activeChanged(active);
}

void Reachability::report(bool reachable) {
  postToMain(this, [this, reachable] { apply(reachable); });
}

void Reachability::apply(bool reachable) {
  if (reachable_ == reachable) return;
  reachable_ = reachable;
  emit reachableChanged(reachable);
}

void Power::report(bool sleeping) {
  postToMain(this, [this, sleeping] { apply(sleeping); });
}

void Power::apply(bool sleeping) {
  // logind may repeat a signal; the model hears each change once.
  if (asleep_ == sleeping) return;
  asleep_ = sleeping;
  if (sleeping) {
    emit aboutToSleep();
  } else {
    emit woke();
  }
}

}  // namespace quv::app
