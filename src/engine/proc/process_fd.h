// Process descriptors: a file descriptor that becomes readable when the process ends, and the status
// that a wait reports, as one number.
#pragma once

#include <sys/types.h>

namespace quv::process_fd {

// A close-on-exec descriptor for the child, or -1 where the kernel has none.
int open(pid_t pid);
// Sends the signal through the descriptor (never to a later process that reused the pid); true when sent or
// the process is already gone, false where that cannot be done.
bool sendSignal(int fd, int signo);
// The exit code of a process that exited, the signal number of one that a signal ended.
int terminationStatus(int waitStatus);

}  // namespace quv::process_fd
