// The termination signals SIGTERM, SIGHUP and SIGINT. A handler (reset to the default action in every child at
// exec, unlike an ignored signal) writes the signal's number to two pipes: a watchdog thread, started before
// anything else, ends the process 0.8 s after it reads one, whatever the main thread does; the main thread
// reads the other through a socket notifier and runs the signal's clean-up. Whichever comes first kills the
// child process groups and ends the process with 128 plus the number, once.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QSocketNotifier>

#include <chrono>
#include <memory>

namespace quv::app {

namespace term_signals {
// Makes the pipes, starts the watchdog and installs the handlers. Call first in main, once.
void install(std::chrono::milliseconds watchdog = std::chrono::milliseconds(800));
// The one way the app ends its process, after a quit or a signal. The first caller kills every child process
// group, flushes the C streams and ends the process with `code` by quick_exit: the quick-exit handlers run
// (the private temporary folder goes) but no destructor and no exit handler does, so a tool left running on a
// thread of its own never finds the tables and texts it reads torn down under it. A later caller, from any
// thread, returns and does nothing.
void exitOnce(int code);
}  // namespace term_signals

// The main thread's end of the signal pipe; made after the application.
class TermSignalNotifier : public QObject {
  Q_OBJECT
 public:
  explicit TermSignalNotifier(QObject* parent = nullptr);
 signals:
  void received(int signo);

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace quv::app
