/*
 * Reads the pid behind a process descriptor, waits for that process to end and signals it, without
 * owning or closing the descriptor.
 */
#include "core/update/helper/app_process.h"

#include <poll.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "engine/proc/process_fd.h"

namespace quv {

pid_t AppProcess::pid() const {
  std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd_));
  std::string line;
  while (std::getline(info, line)) {
    if (line.rfind("Pid:", 0) != 0) continue;
    try {
      // The text after the 4 characters of "Pid:" starts with a tab, which stol skips.
      return static_cast<pid_t>(std::stol(line.substr(4)));
    } catch (...) {
      return -1;
    }
  }
  return -1;
}

bool AppProcess::waitGone(std::chrono::milliseconds limit) const {
  if (fd_ < 0) return false;
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The time left is worked out anew each round, so interrupting signals do not lengthen the
    // wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd one{fd_, POLLIN, 0};
    // The floor of 0 matters because poll takes a negative timeout as no limit.
    const int ready = ::poll(&one, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
    // A pidfd becomes readable when its process ends.
    if (ready > 0) return true;
    if (ready < 0 && errno == EINTR) continue;
    return false;
  }
}

bool AppProcess::signal(int signo) const { return process_fd::sendSignal(fd_, signo); }

}  // namespace quv
