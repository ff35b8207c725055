/*
 * Carries a termination signal out of the handler through two pipes, because little more than
 * write() may be called inside one. Each pipe gets its own copy of the number, so the watchdog
 * thread and the main thread's notifier cannot take it from each other. The watchdog ends in
 * exitOnce(), whose atomic flag lets a single caller through.
 */
#include "app/shell/term_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "engine/proc/child_group.h"

namespace quv::app {
namespace {

int watchdogPipe[2] = {-1, -1};
int mainPipe[2] = {-1, -1};
std::atomic<bool> exited{false};

void handler(int signo) {
  // The handler can interrupt code that is about to read errno, and write() may change it.
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signo);
  if (watchdogPipe[1] >= 0) (void)!write(watchdogPipe[1], &number, 1);
  if (mainPipe[1] >= 0) (void)!write(mainPipe[1], &number, 1);
  errno = saved;
}

bool makePipe(int (&fds)[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  // A full pipe must not block the handler; a signal already queued is enough.
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  return true;
}

void watch(std::chrono::milliseconds limit) {
  unsigned char number = 0;
  for (;;) {
    const ssize_t got = read(watchdogPipe[0], &number, 1);
    if (got == 1) break;
    if (got < 0 && errno == EINTR) continue;
    return;
  }
  // A dedicated thread that only waits for the deadline: real time is what is meant here.
  std::this_thread::sleep_for(limit);
  // SIGTERM is 15, so the process ends with 143.
  term_signals::exitOnce(128 + number);
}

}  // namespace

void term_signals::install(std::chrono::milliseconds watchdog) {
  if (!makePipe(watchdogPipe) || !makePipe(mainPipe)) {
    std::perror("quv: signal pipes");
    return;
  }
  // The handlers go in last, when the pipes are open and a reader is started. If a pipe fails,
  // install() returns earlier and the signals keep their previous action.
  std::thread(watch, watchdog).detach();
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signo : {SIGTERM, SIGHUP, SIGINT}) sigaction(signo, &action, nullptr);
}

void term_signals::exitOnce(int code) {
  if (exited.exchange(true)) return;
  ChildGroups::shared().killAll();
  // quick_exit does not run the normal exit steps, so buffered output is flushed here.
  std::fflush(nullptr);
  std::quick_exit(code);
}

TermSignalNotifier::TermSignalNotifier(QObject* parent) : QObject(parent) {
  if (mainPipe[0] < 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(mainPipe[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    unsigned char number = 0;
    // Takes one byte per activation; a further queued signal keeps the pipe readable and activates
    // the notifier again.
    if (read(mainPipe[0], &number, 1) == 1) emit received(number);
  });
}

}  // namespace quv::app
