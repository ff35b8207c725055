/*
 * Runs one shell command as a child process and returns the kept head of its output together with
 * how it ended. The calling thread starts the child and waits for it, while a second thread moves
 * bytes from the shared pipe into the capture. Once the wait returns, the memory guard is ended
 * and an eventfd wakes the reader; the capture is finished only after the reader has been joined,
 * since both threads use it.
 */
#include "engine/base/clock.h"
#include "engine/proc/pipe_command_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "engine/base/files.h"
#include "engine/foundation/git_safe_env.h"
#include "engine/proc/key_free_env.h"
#include "engine/proc/memory_guard.h"
#include "engine/proc/output_capture.h"
#include "engine/proc/process_run.h"

namespace quv {

namespace {

// Reads the pipe until end of file or until `wake` fires (the shell ended); then reads what is
// still there for at most `drainLimit`, so a process the command left running cannot hold the run.
void readOutput(int fd, int wake, OutputCapture& capture, std::chrono::nanoseconds drainLimit) {
  std::vector<char> buffer(64u << 10);
  while (true) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // A hang-up can come without POLLIN once the pipe is empty and its write ends are closed; the
    // read then returns 0 and ends the loop.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n > 0) {
        capture.append({buffer.data(), static_cast<std::size_t>(n)});
        continue;
      }
      if (n == 0) return;
      if (errno != EINTR && errno != EAGAIN) return;
      continue;
    }
    if (fds[1].revents & POLLIN) break;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  // The descriptor no longer blocks, so an empty pipe that a leftover process still holds open
  // gives EAGAIN and ends the drain at once; the deadline bounds a writer that keeps filling it.
  auto deadline = Clock::system().monotonic() + drainLimit;
  while (Clock::system().monotonic() < deadline) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      capture.append({buffer.data(), static_cast<std::size_t>(n)});
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return;  // end of file, or nothing more waiting
  }
}

}  // namespace

PipeCommandRunner::PipeCommandRunner(std::string shell, std::optional<std::uint64_t> memoryLimit, Options options)
    : shell_(std::move(shell)), memoryLimit_(memoryLimit), options_(options) {}

CommandResult PipeCommandRunner::run(const CommandRequest& request, std::stop_token stop) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {"", outcome::FailedToStart{"cannot create an output file"}};
  files::UniqueFd readEnd(ends[0]);
  files::UniqueFd writeEnd(ends[1]);
  // The reader polls this counter but never reads it, so a wake written before the reader reaches
  // its poll is not lost.
  files::UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake) return {"", outcome::FailedToStart{"cannot create an output file"}};

  ProcessSpec spec;
  spec.argv = sandbox::argv(shell_, request.command, request.sandbox ? &*request.sandbox : nullptr);
  spec.cwd = request.cwd;
  spec.env = key_free_env::forCommands(currentEnvironment());
  if (request.readOnly) spec.env = git_safe_env::applyReadOnly(std::move(*spec.env));
  spec.stdoutFd = writeEnd.get();
  spec.stderrFd = writeEnd.get();
  ProcessRun::Options runOptions;
  runOptions.killGrace = options_.killGrace;
  auto run = ProcessRun::make(spec, runOptions);
  // The sandbox arguments bind these paths, so they have to exist before the start, and they are
  // held until the run returns.
  const sandbox::PlaceholderHold placeholders(request.sandbox ? &*request.sandbox : nullptr);
  auto started = run->start();
  writeEnd.reset();  // the child holds the only write end now, so its end is our end of file
  if (!started) {
    return {"", outcome::FailedToStart{"cannot start " + spec.argv.front() + ": " + started.error().describe()}};
  }

  OutputCapture capture(options_.keepCharacters, options_.keepBytes);
  // Reading starts before the wait, because a command that fills the pipe would block in its write
  // and not end.
  std::jthread reader([&, fd = readEnd.get(), wakeFd = wake.get()] {
    readOutput(fd, wakeFd, capture, options_.drainLimit);
  });
  MemoryGuard guard(run->pid(), memoryLimit_.value_or(MemoryGuard::defaultLimit()), options_.guardInterval);

  CommandOutcome outcome = run->wait(request.timeout, stop);

  guard.end();
  std::uint64_t one = 1;
  (void)!::write(wake.get(), &one, sizeof one);
  reader.join();
  CapturedOutput captured = attachNotice(capture.finish(), guard.note());
  return {std::move(captured.head), std::move(outcome), captured.omitted};
}

}  // namespace quv
