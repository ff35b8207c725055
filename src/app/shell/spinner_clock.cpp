/*
 * Keeps guarded pointers to the holding widgets and one repeating timer: hold() starts it, tick()
 * moves the shared step and repaints the holders, and release() and tick() both stop it once the
 * list is empty.
 */
#include "app/shell/spinner_clock.h"

#include <QtWidgets/QWidget>

#include <algorithm>

namespace quv::app {

SpinnerClock& SpinnerClock::shared() {
  static auto* clock = new SpinnerClock;  // lives as long as the process, like the event loop it ticks on
  return *clock;
}

SpinnerClock::SpinnerClock() {
  timer_.setInterval(tickMs);
  connect(&timer_, &QTimer::timeout, this, &SpinnerClock::tick);
}

void SpinnerClock::hold(QWidget* widget) {
  if (widget == nullptr) return;
  if (std::ranges::any_of(holders_, [widget](const QPointer<QWidget>& held) { return held == widget; })) return;
  holders_.emplace_back(widget);
  // A QPointer already reads null when destroyed is emitted, so release() then drops the entry
  // through isNull(), not by its address.
  connect(widget, &QObject::destroyed, this, [this, widget] { release(widget); });
  if (!timer_.isActive()) timer_.start();
}

void SpinnerClock::release(QWidget* widget) {
  std::erase_if(holders_, [widget](const QPointer<QWidget>& held) { return held.isNull() || held == widget; });
  if (holders_.empty()) timer_.stop();
}

void SpinnerClock::tick() {
  // Step 11 wraps to 0; at 83 ms a tick (1000 / 12 in integers) a turn takes 996 ms.
  step_ = (step_ + 1) % stepsPerTurn;
  std::erase_if(holders_, [](const QPointer<QWidget>& held) { return held.isNull(); });
  for (const auto& held : holders_) held->update();
  if (holders_.empty()) timer_.stop();
}

}  // namespace quv::app
