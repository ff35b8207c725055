/*
 * Wraps the pidfd system calls, giving -1 or false where they cannot be used so that callers can
 * fall back to the pid, and reduces a wait status to one number.
 */
#include "engine/proc/process_fd.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace quv::process_fd {

int open(pid_t pid) {
#ifdef SYS_pidfd_open
  long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#endif
  (void)pid;
  return -1;
}

bool sendSignal(int fd, int signo) {
#ifdef SYS_pidfd_send_signal
  if (fd >= 0) {
    if (::syscall(SYS_pidfd_send_signal, fd, signo, nullptr, 0) == 0 || errno == ESRCH) return true;
  }
#endif
  (void)fd;
  (void)signo;
  return false;
}

int terminationStatus(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  // Exit code 9 and death by SIGKILL both give 9.
  if (WIFSIGNALED(waitStatus)) return WTERMSIG(waitStatus);
  return waitStatus;
}

}  // namespace quv::process_fd
