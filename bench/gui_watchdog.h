// A 1 ms timer on the GUI thread that keeps the longest time the thread went without turning its loop, twice:
// by the wall clock (which also counts the time a loaded machine did not schedule the thread) and by the
// thread's own CPU time (what our code kept it busy). turnUntil runs the loop, sleeping between events, until
// the work is done.
#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <time.h>

#include <algorithm>

namespace quv::bench {

inline double threadCpuMs() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Watchdog {
  QTimer timer;
  QElapsedTimer since;
  double cpuSince = 0;
  qint64 longestMs = 0;
  double longestBusyMs = 0;
  Watchdog() {
    timer.setInterval(1);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
  }
  void tick() {
    longestMs = std::max(longestMs, since.restart());
    const double cpu = threadCpuMs();
    longestBusyMs = std::max(longestBusyMs, cpu - cpuSince);
    cpuSince = cpu;
  }
  void start() {
    since.start();
    cpuSince = threadCpuMs();
    timer.start();
  }
  // Counts the gap up to now too: a block that ends the round is a block.
  void stop() {
    tick();
    timer.stop();
  }
};

template <class Done>
void turnUntil(Done finished) {
  // Sleeps between events (the watchdog's timer wakes it each millisecond): a spinning loop would take a core
  // from the work.
  while (!finished()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace quv::bench
