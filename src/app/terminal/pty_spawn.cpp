/*
 * Starts a program on a new pseudo-terminal and learns through a close-on-exec pipe whether it was
 * executed. spawnInPty prepares the arrays, both terminal ends and the size, then forks;
 * becomeChild sets up the session and calls execve. A failing step in the child writes its errno
 * to the pipe, while a successful exec closes it, so the parent's read gives either an error or
 * end of file.
 */
#include "app/terminal/pty_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace quv::app {

namespace {

// The result points into `strings`, which must outlive it unchanged. The closing null is how
// execve finds the end of the array.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Between fork and exec: only async-signal-safe calls. Never returns.
[[noreturn]] void becomeChild(int slave, int errorPipe, const char* program, char* const* argv, char* const* envp,
                              const char* directory, const sigset_t* emptyMask) {
  auto fail = [errorPipe]() {
    int code = errno;
    ssize_t ignored = ::write(errorPipe, &code, sizeof code);
    (void)ignored;
    ::_exit(127);
  };
  if (::setsid() < 0) fail();
  // Only a session leader without a controlling terminal can take one, which setsid has just made
  // of this process.
  if (::ioctl(slave, TIOCSCTTY, 0) < 0) fail();
  for (int fd = 0; fd < 3; ++fd)
    if (::dup2(slave, fd) < 0) fail();
  // Everything from 3 up goes, except the error pipe, which closes itself at exec.
  if (errorPipe > 3) ::close_range(3, errorPipe - 1, 0);
  ::close_range(errorPipe + 1, ~0U, 0);
  // Ignored signals and the signal mask survive exec, so without this reset the program would
  // inherit those of this process. SIGKILL and SIGSTOP cannot be changed.
  struct sigaction dfl{};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
  ::sigprocmask(SIG_SETMASK, emptyMask, nullptr);
  // The folder changes before execve, so a relative program path is looked up from the new folder.
  if (directory != nullptr && ::chdir(directory) < 0) fail();
  ::execve(program, argv, envp);
  // Reached only when execve failed, since it does not return on success.
  fail();
}

}  // namespace

// The clamp comes before the cast: 70,000 gives 65,535 and not the wrapped 4,464.
std::uint16_t ptySide(int value) { return static_cast<std::uint16_t>(std::clamp(value, 1, 65'535)); }

std::expected<PtyChild, LaunchError> spawnInPty(const PtySpec& spec) {
  if (spec.program.empty()) return std::unexpected(LaunchError{ENOENT});
  // Everything the child needs is built here, before the fork.
  std::vector<std::string> argvStrings;
  argvStrings.push_back(spec.argv0.empty() ? spec.program : spec.argv0);
  argvStrings.insert(argvStrings.end(), spec.arguments.begin(), spec.arguments.end());
  std::vector<std::string> envStrings = spec.environment;
  std::vector<char*> argv = pointers(argvStrings);
  std::vector<char*> envp = pointers(envStrings);
  sigset_t emptyMask;
  sigemptyset(&emptyMask);

  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master) return std::unexpected(LaunchError{errno});
  if (::grantpt(master.get()) < 0 || ::unlockpt(master.get()) < 0) return std::unexpected(LaunchError{errno});
  char name[PATH_MAX];
  if (::ptsname_r(master.get(), name, sizeof name) != 0) return std::unexpected(LaunchError{errno});
  UniqueFd slave(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave) return std::unexpected(LaunchError{errno});
  winsize size{};
  size.ws_row = ptySide(spec.rows);
  size.ws_col = ptySide(spec.columns);
  // Set before the fork, so the program finds the right size at its first query.
  if (::ioctl(master.get(), TIOCSWINSZ, &size) < 0) return std::unexpected(LaunchError{errno});

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) < 0) return std::unexpected(LaunchError{errno});
  UniqueFd errorRead(pipeFds[0]);
  UniqueFd errorWrite(pipeFds[1]);
  // Keep the pipe clear of 0..2, which the child overwrites with the terminal.
  if (errorWrite.get() < 3) {
    UniqueFd moved(::fcntl(errorWrite.get(), F_DUPFD_CLOEXEC, 3));
    if (!moved) return std::unexpected(LaunchError{errno});
    errorWrite = std::move(moved);
  }
  const char* directory = spec.directory.empty() ? nullptr : spec.directory.c_str();

  pid_t pid = ::fork();
  if (pid < 0) return std::unexpected(LaunchError{errno});
  if (pid == 0)
    becomeChild(slave.get(), errorWrite.get(), spec.program.c_str(), argv.data(), envp.data(), directory,
                &emptyMask);

  // The parent's copy of the write end has to go, or the read below would never see end of file.
  // An open slave here would likewise keep the master from reporting that the last process has
  // left.
  errorWrite.reset();
  slave.reset();
  int code = 0;
  ssize_t got;
  do {
    got = ::read(errorRead.get(), &code, sizeof code);
  } while (got < 0 && errno == EINTR);
  if (got > 0) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    // A partial errno is of no use, so it is reported as EIO.
    return std::unexpected(LaunchError{got == sizeof code ? code : EIO});
  }
  int flags = ::fcntl(master.get(), F_GETFL);
  ::fcntl(master.get(), F_SETFL, flags | O_NONBLOCK);
  return PtyChild{std::move(master), pid};
}

}  // namespace quv::app
