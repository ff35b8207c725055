/*
 * Spawns a command-line program on three pipes and serves it with three detached threads: one for
 * each output stream and one that reaps the child. start() hands these threads the line queue, the
 * latches and the Child by shared pointer and the wrapper itself only weakly, so they can run on
 * after the wrapper has gone. Callers send input through write(), which lets one writer through at
 * a time; a write that times out or breaks off ends in stop(). stop() closes the input, sends a
 * signal and leaves the SIGKILL to a timer, so it does not wait for the child. The exit status has
 * a mutex of its own inside Child, apart from the wrapper's `lock`.
 */
#include "engine/agentcli/wrapper_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/base/text.h"
#include "engine/proc/process_fd.h"

namespace quv {

namespace {

constexpr std::size_t kStderrTail = 4096;
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr auto kKillFollowUp = std::chrono::seconds(1);
constexpr auto kStderrSettle = std::chrono::milliseconds(500);

const char kNotRunning[] = "the CLI is not running";

void nameThisThread(const char* name) { ::pthread_setname_np(::pthread_self(), name); }

// Reads `fd` on a thread of its own until the end, handing every chunk to `data`; then closes it and
// calls `end` once.
template <class Data, class End>
void pump(int fd, const char* name, Data data, End end) {
  // Nothing joins this thread, so the callbacks are moved into it and must own, or hold weakly,
  // whatever they touch.
  std::thread([fd, name, data = std::move(data), end = std::move(end)]() mutable {
    nameThisThread(name);
    std::string buffer(kReadChunk, '\0');
    while (true) {
      ssize_t got = ::read(fd, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      // Zero is the end of the stream. A read error leaves the loop the same way, so `end` runs in
      // both cases and no waiter is left hanging on a broken pipe.
      if (got <= 0) break;
      data(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    ::close(fd);
    end();
  }).detach();
}

// Writes all of `bytes` to the non-blocking `fd`, waiting for room until `deadline`: whether everything
// went out, and the error that stopped it (0 for none).
std::pair<bool, int> writeAll(int fd, std::string_view bytes, MonoTime deadline) {
  while (!bytes.empty()) {
    ssize_t sent = ::write(fd, bytes.data(), bytes.size());
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno != EAGAIN) return {false, errno};
    auto left = deadline - std::chrono::steady_clock::now();
    // An error of 0 together with false means the time ran out; write() tells a time-out from a
    // failed write by it.
    if (left <= Duration::zero()) return {false, 0};
    // The wait is rounded up: 0.4 ms left becomes 1 ms, where rounding down would give 0 and make
    // the loop spin. The result of poll is not needed, because the next round tries the write
    // again and measures the time left anew.
    pollfd ready{fd, POLLOUT, 0};
    ::poll(&ready, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
  }
  return {true, 0};
}

struct Pipe {
  files::UniqueFd read;
  files::UniqueFd write;
  bool open() {
    int fds[2];
    // Close-on-exec keeps these ends out of other programs this process starts. A stray copy of a
    // writing end would hold the stream open, and its reader would not see the end when the child
    // exits.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read.reset(fds[0]);
    write.reset(fds[1]);
    return true;
  }
};

}  // namespace

class WrapperProcess::Child {
 public:
  Child(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  ~Child() {
    if (pidfd_ >= 0) ::close(pidfd_);
  }

  // Waits for the exit on a thread of its own and records it.
  static void watch(const std::shared_ptr<Child>& child) {
    std::thread([child] {
      nameThisThread("quv-cli-wait");
      // The pidfd becomes readable when the child exits. Without one, the waitpid below does all
      // the waiting.
      if (child->pidfd_ >= 0) {
        pollfd fd{child->pidfd_, POLLIN, 0};
        while (::poll(&fd, 1, -1) < 0 && errno == EINTR) {
        }
      }
      int waitStatus = 0;
      pid_t reaped = 0;
      do {
        reaped = ::waitpid(child->pid_, &waitStatus, 0);
      } while (reaped < 0 && errno == EINTR);
      {
        // Flag and status change under one lock and before the notification, so whoever sees
        // `finished_` also sees the final status. It is -1 when waitpid could not report on this
        // child.
        std::lock_guard guard(child->lock);
        child->finished_ = true;
        child->status_ = reaped == child->pid_ ? process_fd::terminationStatus(waitStatus) : -1;
      }
      child->changed_.notify_all();
    }).detach();
  }

  pid_t pid() const { return pid_; }
  bool finished() const {
    std::lock_guard guard(lock);
    return finished_;
  }
  std::optional<int> status() const {
    std::lock_guard guard(lock);
    if (!finished_) return std::nullopt;
    return status_;
  }
  bool waitUntil(MonoTime deadline) const {
    std::unique_lock guard(lock);
    return changed_.wait_until(guard, deadline, [&] { return finished_; });
  }

  // To the group when owned; else to the child alone, through its pidfd while it has not been reaped.
  void signal(int signo, const ChildGroup& group) const {
    if (group.ownsGroup()) {
      group.signal(signo);
      return;
    }
    // Held across the check and the send, so `finished_` cannot turn true between the two.
    std::lock_guard guard(lock);
    if (finished_) return;
    if (!process_fd::sendSignal(pidfd_, signo)) ::kill(pid_, signo);
  }

 private:
  const pid_t pid_;
  const int pidfd_;
  mutable std::mutex lock;
  mutable std::condition_variable changed_;
  bool finished_ = false;
  int status_ = 0;
};

WrapperProcess::WrapperProcess(WrapperOptions options) : options_(options) {}

WrapperProcess::~WrapperProcess() = default;

std::expected<std::shared_ptr<WrapperProcess>, LaunchError> WrapperProcess::start(WrapperLaunch launch,
                                                                                 WrapperOptions options) {
  // A write to a child that has gone then fails with EPIPE instead of ending this process.
  ::signal(SIGPIPE, SIG_IGN);

  Pipe in, out, err;
  if (!in.open() || !out.open() || !err.open()) return std::unexpected(LaunchError{errno});

  ProcessSpec spec;
  spec.argv.reserve(launch.arguments.size() + 1);
  spec.argv.push_back(launch.executable);
  for (auto& argument : launch.arguments) spec.argv.push_back(std::move(argument));
  spec.env = std::move(launch.environment);
  if (launch.directory) spec.cwd = *launch.directory;
  spec.stdinFd = in.read.get();
  spec.stdoutFd = out.write.get();
  spec.stderrFd = err.write.get();
  auto pid = spawnProcess(spec);
  if (!pid) return std::unexpected(pid.error());
  // The child has its own copies now. If these stayed open here, the output readers would not
  // reach an end after the child exits, and a write to a child that has gone would not fail with
  // EPIPE.
  in.read.reset();
  out.write.reset();
  err.write.reset();

  auto process = std::shared_ptr<WrapperProcess>(new WrapperProcess(options));
  ::fcntl(in.write.get(), F_SETFL, ::fcntl(in.write.get(), F_GETFL) | O_NONBLOCK);
  // Shared, so that a write in flight can keep the descriptor open while closeInput() gives up the
  // wrapper's hold on it.
  process->stdin_ = std::make_shared<files::UniqueFd>(std::move(in.write));
  process->group_ = std::make_shared<ChildGroup>(*pid);
  process->child_ = std::make_shared<Child>(*pid, process_fd::open(*pid));
  process->registry().add(process->group_);
  Child::watch(process->child_);

  auto lines = process->stdout_;
  auto outEnded = process->outEnded_;
  if (launch.raw) {
    pump(out.read.release(), "quv-cli-out", std::move(launch.raw),
         [lines, outEnded, rawEnd = std::move(launch.rawEnd)] {
           // The latch opens before the queue ends. A reader that sees the last line and then asks
           // for stderrText() thus finds standard output finished, and the call waits for the rest
           // of standard error.
           outEnded->finish();
           lines->end();
           if (rawEnd) rawEnd();
         });
  } else {
    pump(
        out.read.release(), "quv-cli-out", [lines](std::string_view chunk) { lines->feed(chunk); },
        [lines, outEnded] {
          outEnded->finish();
          lines->end();
        });
  }
  // Only a weak hold, so this thread does not keep the wrapper alive. Once the wrapper has gone,
  // chunks are still read and dropped, which keeps the child from blocking on a full pipe.
  std::weak_ptr<WrapperProcess> weak = process;
  pump(
      err.read.release(), "quv-cli-err",
      [weak](std::string_view chunk) {
        if (auto owner = weak.lock()) owner->keepStderr(chunk);
      },
      [errEnded = process->errEnded_] { errEnded->finish(); });
  return process;
}

ChildGroups& WrapperProcess::registry() const {
  return options_.registry ? *options_.registry : ChildGroups::shared();
}

pid_t WrapperProcess::pid() const { return child_->pid(); }

bool WrapperProcess::finished() const { return child_->finished(); }

std::optional<int> WrapperProcess::terminationStatus() const { return child_->status(); }

bool WrapperProcess::waitForExit(MonoTime deadline) const { return child_->waitUntil(deadline); }

double WrapperProcess::writeWait() const {
  std::lock_guard guard(lock);
  return writeWait_;
}

void WrapperProcess::setWriteWait(double seconds) {
  std::lock_guard guard(lock);
  writeWait_ = seconds;
}

std::expected<void, WrapperError> WrapperProcess::write(std::string_view bytes) {
  std::shared_ptr<files::UniqueFd> fd;
  double wait = 0;
  {
    std::lock_guard guard(lock);
    if (inputClosed_ || !stdin_) return std::unexpected(WrapperError{kNotRunning});
    // This copy keeps the descriptor open, and its number from being reused, if another thread
    // calls closeInput() during the write.
    fd = stdin_;
    wait = writeWait_;
  }
  if (child_->finished()) return std::unexpected(WrapperError{kNotRunning});

  // One deadline covers both the wait for a turn and the write itself: with 10 s allowed and 4 s
  // spent behind another writer, 6 s remain for the bytes.
  const MonoTime deadline = std::chrono::steady_clock::now() + durationFromSeconds(wait);
  auto timedOut = [&] {
    stop(false);
    return std::unexpected(WrapperError{"the CLI did not read its input for " +
                                        std::to_string(static_cast<long long>(wait)) + "s; the session was ended"});
  };
  bool turn = false;
  {
    std::unique_lock gate(writeLock);
    turn = writeFree_.wait_until(gate, deadline, [&] { return !writing_; });
    if (turn) writing_ = true;
  }
  if (!turn) return timedOut();
  const auto [done, failure] = writeAll(fd->get(), bytes, deadline);
  {
    std::lock_guard gate(writeLock);
    writing_ = false;
  }
  writeFree_.notify_one();
  // Success needs both parts. No error but unsent bytes is a time-out; a real error falls through
  // to the last return. The child is stopped in both failing cases, as part of the message may
  // already be in the pipe.
  if (failure == 0 && done) return {};
  if (failure == 0) return timedOut();
  stop(false);
  return std::unexpected(WrapperError{"could not write to the CLI: " + std::system_category().message(failure)});
}

void WrapperProcess::closeInput() {
  std::shared_ptr<files::UniqueFd> fd;
  {
    std::lock_guard guard(lock);
    if (inputClosed_) return;
    inputClosed_ = true;
    fd = std::move(stdin_);
  }
  // The descriptor closes here, or when a write in flight lets go of it.
}

// Takes `lock` through closeInput(), so it must not be called with that mutex held; write() lets
// go of it first.
void WrapperProcess::stop(bool force) {
  closeInput();
  if (child_->finished()) {
    group_->killGroup();
    registry().remove(group_.get());
    return;
  }
  child_->signal(force ? SIGKILL : SIGTERM, *group_);
  TimerService& timers = options_.timers ? *options_.timers : TimerService::shared();
  // The timer may fire after the wrapper was destroyed, so it holds the child and the group
  // itself. `kept` keeps an injected registry alive behind the plain pointer next to it; for the
  // shared registry it is empty.
  timers.after(kKillFollowUp, [child = child_, group = group_, kept = options_.registry, registry = &registry()] {
    // The group is killed even when the child ended in time, because its descendants may have
    // ignored SIGTERM. The entry leaves the registry only after that.
    if (!child->finished()) child->signal(SIGKILL, *group);
    group->killGroup();
    registry->remove(group.get());
  });
}

void WrapperProcess::keepStderr(std::string_view chunk) {
  std::lock_guard guard(lock);
  stderrTail_.append(chunk);
  // Drops the oldest bytes: 4000 held and 200 added make 4200, so the first 104 go and 4096 stay.
  if (stderrTail_.size() > kStderrTail) stderrTail_.erase(0, stderrTail_.size() - kStderrTail);
}

std::string WrapperProcess::stderrText() const {
  // Once the child has gone (or its output has ended), what it wrote last may still be in the pipe or
  // on the reading thread: wait for standard error's end, bounded for a descendant that holds it open.
  if (outEnded_->finished() || child_->finished()) {
    errEnded_->waitUntil(std::chrono::steady_clock::now() + kStderrSettle);
  }
  std::string text;
  {
    std::lock_guard guard(lock);
    // The tail is cut by bytes and can begin in the middle of a character, hence the repair before
    // the text is handed out.
    text = text::repairUTF8(stderrTail_);
  }
  return std::string(text::trim(text, text::TrimSet::whitespacesAndNewlines));
}

}  // namespace quv
