// A program run on a pseudo-terminal opened and read by hand (forkpty, poll, read), with none of the app's
// types: the reference reader for the terminal's own. The child's terminal has the size given and the
// kernel's default modes (so "\n" reaches the reader as "\r\n", as on the app's terminals); the master is read
// in pieces of at most `readSize` bytes until the terminal is hung up, each piece handed to `sink`. Each time
// the reader is about to wait for output it asks `waitMs` how long it may (-1: until output comes).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace quv::bench {

template <typename Sink, typename Wait>
void plainPtyRun(const std::string& program, const std::vector<std::string>& arguments, int rows, int columns,
                 std::size_t readSize, Sink&& sink, Wait&& waitMs) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) std::abort();
  if (pid == 0) {
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  std::vector<char> buffer(readSize);
  for (bool open = true; open;) {
    pollfd wait{master, POLLIN, 0};
    if (::poll(&wait, 1, waitMs()) < 0) {
      if (errno == EINTR) continue;
      std::abort();
    }
    for (;;) {
      const ssize_t got = ::read(master, buffer.data(), buffer.size());
      if (got > 0) {
        sink(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      open = false;  // EIO once the child's side is closed, or end of file
      break;
    }
  }
  ::close(master);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

template <typename Sink>
void plainPtyRun(const std::string& program, const std::vector<std::string>& arguments, int rows, int columns,
                 std::size_t readSize, Sink&& sink) {
  plainPtyRun(program, arguments, rows, columns, readSize, sink, [] { return -1; });
}

}  // namespace quv::bench
