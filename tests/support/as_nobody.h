// Runs test code as another user, for "cannot read" cases: tests run as root, whom mode bits do not stop.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace quv::test {

// Runs `body` in a child process that has dropped to uid and gid 65534; its exit code comes back (100 when
// the drop failed, 101 when the child did not exit normally).
inline int asNobody(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

}  // namespace quv::test
