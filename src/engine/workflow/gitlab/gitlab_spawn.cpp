#include "engine/workflow/gitlab/gitlab_spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include "engine/base/files.h"
#include "engine/base/sigpipe_block.h"
#include "engine/proc/process_run.h"
#include "engine/workflow/gitlab/gitlab_texts.h"

namespace quv::workflow::gitlab {
namespace {

using Clock = std::chrono::steady_clock;

// Where the kernel gives no process descriptor, the end of the child is looked for this often.
constexpr int kExitCheckMillis = 10;
constexpr std::size_t kChunk = 64 * 1024;

struct PipeEnds {
  files::UniqueFd read;
  files::UniqueFd write;
};

// A close-on-exec pipe whose end on our side (`ours`: the read end for output, the write end for input)
// does not block; the child's end does, as programs expect of their standard streams.
std::optional<PipeEnds> makePipe(bool oursReads) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  PipeEnds pipe{files::UniqueFd(ends[0]), files::UniqueFd(ends[1])};
  const int ours = oursReads ? pipe.read.get() : pipe.write.get();
  ::fcntl(ours, F_SETFL, ::fcntl(ours, F_GETFL) | O_NONBLOCK);
  return pipe;
}

Failure notStarted() { return Failure{Code::failed, std::string(texts::notStarted), 0}; }

// Reads what the pipe holds now into `into`; closes it once it has ended (or failed).
void drain(files::UniqueFd& fd, std::string& into) {
  char buffer[kChunk];
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    fd.reset();
    return;
  }
}

// Writes what the pipe takes now; closes it when everything is written or the child stopped reading.
void feed(files::UniqueFd& fd, std::string_view input, std::size_t& written) {
  SigpipeBlock quiet;
  while (written < input.size()) {
    const std::size_t size = std::min(kChunk, input.size() - written);
    const ssize_t n = ::write(fd.get(), input.data() + written, size);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    break;  // EPIPE: the child will not read the rest
  }
  fd.reset();
}

int millisUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

}  // namespace

std::expected<Output, Failure> spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
                                     const std::optional<std::string>& input,
                                     const std::optional<std::filesystem::path>& directory, Environment environment,
                                     std::stop_token stop, const RunOptions& options) {
  auto out = makePipe(true);
  auto err = makePipe(true);
  std::optional<PipeEnds> in;
  if (input) in = makePipe(false);
  files::UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!out || !err || (input && !in) || !wake) return std::unexpected(notStarted());

  ProcessSpec spec;
  spec.argv.reserve(args.size() + 1);
  spec.argv.push_back(program.string());
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  if (directory) spec.cwd = *directory;
  spec.env = std::move(environment);
  spec.stdinFd = in ? in->read.get() : -1;
  spec.stdoutFd = out->write.get();
  spec.stderrFd = err->write.get();
  auto run = ProcessRun::make(std::move(spec), ProcessRun::Options{options.killGrace, options.registry});
  const auto started = run->start();
  // The child holds the only other ends now: their end of file is the child's (and its descendants').
  out->write.reset();
  err->write.reset();
  if (in) in->read.reset();
  if (!started) return std::unexpected(notStarted());

  std::stop_callback onStop(stop, [fd = wake.get()] {
    const std::uint64_t one = 1;
    (void)!::write(fd, &one, sizeof one);
  });

  Output output;
  files::UniqueFd inWrite = in ? std::move(in->write) : files::UniqueFd();
  std::size_t written = 0;
  if (inWrite && input->empty()) inWrite.reset();
  bool stopped = false;
  std::optional<int> status;
  Clock::time_point drainEnd;
  const int exitFd = run->exitFd();

  while (true) {
    if (!stopped && stop.stop_requested()) {
      stopped = true;
      run->stop(outcome::Cancelled{});
    }
    if (!status) {
      status = run->checkExit();
      if (status) drainEnd = Clock::now() + options.drainLimit;
    }
    if (status && ((!out->read && !err->read) || Clock::now() >= drainEnd)) break;

    std::array<pollfd, 5> fds{};
    std::size_t count = 0;
    const auto watch = [&](int fd, short events) {
      if (fd < 0) return -1;
      fds[count] = {fd, events, 0};
      return static_cast<int>(count++);
    };
    const int outAt = watch(out->read.get(), POLLIN);
    const int errAt = watch(err->read.get(), POLLIN);
    const int inAt = watch(inWrite.get(), POLLOUT);
    if (!status) watch(exitFd, POLLIN);  // read through checkExit at the top of the loop
    const int wakeAt = stopped ? -1 : watch(wake.get(), POLLIN);
    int timeout = -1;
    if (status) {
      timeout = millisUntil(drainEnd);
    } else if (exitFd < 0) {
      timeout = kExitCheckMillis;
    }
    const int ready = ::poll(fds.data(), count, timeout);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    if (outAt >= 0 && fds[outAt].revents != 0) drain(out->read, output.out);
    if (errAt >= 0 && fds[errAt].revents != 0) drain(err->read, output.err);
    if (inAt >= 0 && fds[inAt].revents != 0) feed(inWrite, *input, written);
    if (wakeAt >= 0 && fds[wakeAt].revents != 0) {
      std::uint64_t drained = 0;
      (void)!::read(wake.get(), &drained, sizeof drained);
    }
  }
  output.status = status.value_or(-1);
  return output;
}

}  // namespace quv::workflow::gitlab
