/*
 * Runs the Qt event loop in small steps on the calling thread.
 */
#include "support/app/event_loop.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>

namespace quv::test {

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds patience) {
  const auto end = std::chrono::steady_clock::now() + patience;
  // The condition is tested before the deadline, so one that already holds succeeds even with no
  // patience.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // Waits at most 10 ms for events, so a condition changed without an event is still noticed.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

void pumpTurns(int turns) {
  for (int i = 0; i < turns; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace quv::test
