/*
 * Runs the login shell with its output on a pipe and keeps the PATH it prints. A reader thread
 * drains the pipe and reaps the shell while the calling thread sleeps on the clock; whichever
 * finishes first releases the other, the reader through a stop source and the caller through an
 * eventfd. loginShellPath puts a locked, process-wide store in front of this.
 */
#include "engine/workflow/gitlab/gitlab_login_path.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <thread>

#include "engine/base/files.h"
#include "engine/base/text.h"
#include "engine/proc/login_shell.h"
#include "engine/proc/process_run.h"

namespace quv::workflow::gitlab {
namespace {

// Reads `fd` to its end, or until `giveUp` is signalled (a descendant that left the shell's group may
// hold the pipe open after the shell was ended).
std::string readUntilEnd(int fd, int giveUp) {
  std::string out;
  char buffer[64 * 1024];
  while (true) {
    pollfd ends[2] = {{fd, POLLIN, 0}, {giveUp, POLLIN, 0}};
    const int ready = ::poll(ends, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    // Tested before the read, because a read on a pipe that is still held open could block again.
    if (ready < 0 || (ends[1].revents & POLLIN) != 0) return out;
    // Also reached when poll reports only a hang-up; read then gives 0 and the loop ends.
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return out;
    }
  }
}

struct Kept {
  std::mutex lock;
  std::optional<std::string> value;
  std::optional<LoginShellSetup> setup;

  static Kept& shared() {
    static Kept kept;
    return kept;
  }
};

}  // namespace

std::string readLoginShellPath(const LoginShellSetup& setup) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {};
  files::UniqueFd readEnd(ends[0]);
  files::UniqueFd writeEnd(ends[1]);
  files::UniqueFd giveUp(::eventfd(0, EFD_CLOEXEC));
  // Without the eventfd a blocked reader could not be released, so no shell is started.
  if (!giveUp) return {};

  ProcessSpec spec;
  spec.argv = {login_shell::shell(setup.environment, setup.accountShell), "-l", "-c", "printf %s \"$PATH\""};
  spec.env = setup.environment;
  spec.stdoutFd = writeEnd.get();  // standard input and standard error stay on the null device
  auto process = ProcessRun::make(std::move(spec));
  const auto started = process->start();
  // While this process held its own write end, the reader would never see the end of the pipe.
  writeEnd.reset();
  if (!started) return {};

  std::stop_source ended;
  std::string printed;
  std::jthread reader([&] {
    printed = readUntilEnd(readEnd.get(), giveUp.get());
    // Draining comes first, so a shell that prints more than the pipe holds is not stuck writing
    // while it is waited for.
    process->wait(longestSleep);
    ended.request_stop();
  });
  Clock& clock = setup.clock ? *setup.clock : Clock::system();
  // True when the whole wait went by, false when the reader's stop request cut it short.
  const bool timedOut = clock.sleepFor(loginShellWait, ended.get_token());
  if (timedOut) {
    process->stop(outcome::TimedOut{});
    const std::uint64_t one = 1;
    (void)!::write(giveUp.get(), &one, sizeof one);
  }
  // printed belongs to the reader until this join, so it is read only afterwards.
  reader.join();
  if (timedOut) return {};
  return std::string(text::trim(text::repairUTF8(printed), text::TrimSet::whitespacesAndNewlines));
}

std::string loginShellPath() {
  Kept& kept = Kept::shared();
  // Held while the shell runs, so a reset also waits for a reading in progress.
  std::lock_guard guard(kept.lock);
  // Tests for a value, not for text: an empty PATH is kept too, and a failed shell is not run
  // again on each call.
  if (!kept.value) {
    kept.value = kept.setup ? readLoginShellPath(*kept.setup)
                            : readLoginShellPath({currentEnvironment(), login_shell::accountShell(), nullptr});
  }
  return *kept.value;
}

void resetLoginShellPathForTests(std::optional<LoginShellSetup> setup) {
  Kept& kept = Kept::shared();
  std::lock_guard guard(kept.lock);
  kept.value.reset();
  kept.setup = std::move(setup);
}

}  // namespace quv::workflow::gitlab
