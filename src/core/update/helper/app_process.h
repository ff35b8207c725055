// The app's process as the update helper sees it: a process descriptor (pidfd) the app handed over, which keeps
// naming that one process after it has ended, so a wait never mistakes a later process with the same pid for
// it and a signal never reaches one.
#pragma once

#include <sys/types.h>

#include <chrono>

namespace quv {

class AppProcess {
 public:
  explicit AppProcess(int pidfd) : fd_(pidfd) {}

  // The pid the descriptor names (from /proc/self/fdinfo); -1 when it cannot be read or the process is gone.
  pid_t pid() const;
  // Waits up to `limit` for the process to end; true when it has.
  bool waitGone(std::chrono::milliseconds limit) const;
  // Sends the signal through the descriptor; true when sent or the process has already gone.
  bool signal(int signo) const;

 private:
  int fd_;
};

}  // namespace quv
