#include "core/status/git_run.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/status/git_tool.h"
#include "engine/base/clock.h"
#include "engine/base/files.h"
#include "engine/foundation/git_safe_env.h"
#include "engine/proc/process_run.h"

namespace quv::git_run {
namespace {

// Reaping a killed git: it got SIGKILL, so this is only the kernel's time.
constexpr std::chrono::seconds kReapWait{5};

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// git's input as a file nobody else can open: made in the private temporary folder and unlinked at once.
files::UniqueFd inputFile(std::string_view input) {
  auto made = files::createPrivateTempFile("git-input-");
  if (!made) return {};
  ::unlink(made->second.c_str());
  files::UniqueFd fd = std::move(made->first);
  if (!writeAll(fd.get(), input) || ::lseek(fd.get(), 0, SEEK_SET) != 0) return {};
  return fd;
}

// git's output in flight: a pipe of this size lets a long listing be written without git waiting for each read
// (best effort: the system's limit may be lower), and each read takes what the pipe holds.
constexpr int kPipeBytes = 1 << 20;
constexpr std::size_t kReadBytes = 256 * 1024;

// Reads the pipe to its end, straight into `out`, or, with a sink, handing each read to it and keeping nothing;
// false when the deadline came first.
bool readToEnd(int fd, MonoTime deadline, std::string& out, const OutputSink& sink) {
  // Handed on piece by piece, a long output is read in a few large pieces rather than one per write of git's: a
  // read that emptied a pipe of a megabyte waits a millisecond, in which git fills no more than part of it.
  const bool paced = sink && ::fcntl(fd, F_GETPIPE_SZ) >= kPipeBytes;
  std::size_t size = out.size();
  const auto done = [&](bool ended) {
    out.resize(size);
    if (size < kReadBytes) out.shrink_to_fit();  // a short answer keeps no room for a listing
    return ended;
  };
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::system().monotonic());
    if (left.count() <= 0) return done(false);
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count() + 1, 60'000)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return done(false);
    }
    if (ready == 0) continue;
    if (out.size() < size + kReadBytes) out.resize(std::max(size + kReadBytes, 2 * out.size()));
    const ssize_t n = ::read(fd, out.data() + size, out.size() - size);
    if (n > 0) {
      if (sink) {
        sink(std::string_view(out.data() + size, static_cast<std::size_t>(n)));
        if (paced && static_cast<std::size_t>(n) < out.size() - size) ::usleep(1000);
      } else {
        size += static_cast<std::size_t>(n);
      }
      continue;
    }
    if (n == 0) return done(true);
    if (errno != EINTR && errno != EAGAIN) return done(true);
  }
}

}  // namespace

std::expected<Result, Failure> run(const std::vector<std::string>& args, const std::filesystem::path& folder,
                                   std::optional<std::string_view> input, const Setup& setup,
                                   std::chrono::nanoseconds timeout) {
  const std::optional<std::string> program = setup.program ? setup.program : git_tool::path();
  if (!program) return std::unexpected(Failure::noGit);
  const MonoTime deadline = Clock::system().monotonic() + timeout;

  files::UniqueFd stdinFile;
  if (input) {
    stdinFile = inputFile(*input);
    if (!stdinFile) return std::unexpected(Failure::notRun);
  }
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(Failure::notRun);
  files::UniqueFd readEnd(ends[0]);
  files::UniqueFd writeEnd(ends[1]);
  (void)::fcntl(writeEnd.get(), F_SETPIPE_SZ, kPipeBytes);

  ProcessSpec spec;
  spec.argv = {*program, "-C", folder.string()};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.env = git_safe_env::apply(setup.environment ? *setup.environment : currentEnvironment());
  spec.stdinFd = stdinFile ? stdinFile.get() : -1;
  spec.stdoutFd = writeEnd.get();
  ProcessRun::Options options;
  options.killGrace = std::chrono::nanoseconds(0);
  auto process = ProcessRun::make(std::move(spec), options);
  const auto started = process->start();
  writeEnd.reset();
  stdinFile.reset();
  if (!started) return std::unexpected(Failure::notRun);

  Result result;
  if (!readToEnd(readEnd.get(), deadline, result.output, setup.output)) {
    process->stop(outcome::TimedOut{});
    process->wait(kReapWait);
    return std::unexpected(Failure::timedOut);
  }
  const auto left = std::max(deadline - Clock::system().monotonic(), Duration(1));
  const CommandOutcome ended = process->wait(left);
  if (std::holds_alternative<outcome::TimedOut>(ended)) return std::unexpected(Failure::timedOut);
  const auto* exited = std::get_if<outcome::Exited>(&ended);
  if (!exited) return std::unexpected(Failure::notRun);
  result.status = exited->status;
  return result;
}

}  // namespace quv::git_run
