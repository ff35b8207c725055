/*
 * Starts one child, waits for its end and stops it; the group, the exit status and the first stop
 * reason are shared under one mutex. The wait sleeps on the pidfd and on an eventfd that a stop
 * request writes, reaps the child and records its status, which also takes the group out of the
 * registry. A stop only records its reason, sends SIGTERM and leaves SIGKILL to a timer, so the
 * wait goes on until the child has really ended.
 */
#include "engine/base/clock.h"
#include "engine/proc/process_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "engine/base/files.h"
#include "engine/base/timer.h"
#include "engine/proc/process_fd.h"

namespace quv {

namespace {

// Milliseconds for poll(2) until `deadline`, rounded up so a wake-up never comes early.
int pollMillis(std::chrono::steady_clock::time_point deadline) {
  auto left = deadline - Clock::system().monotonic();
  if (left <= std::chrono::nanoseconds::zero()) return 0;
  // With 1.2 ms left this gives 2. Longer waits are cut to a minute, which keeps the value within
  // an int; the caller's loop then polls again.
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > 60'000 ? 60'000 : static_cast<int>(ms);
}

}  // namespace

std::shared_ptr<ProcessRun> ProcessRun::make(ProcessSpec spec, Options options) {
  // The constructor is private, so make_shared cannot reach it; shared ownership is needed because
  // stop hands a weak pointer to the timer.
  return std::shared_ptr<ProcessRun>(new ProcessRun(std::move(spec), options));
}

ProcessRun::ProcessRun(ProcessSpec spec, Options options) : spec_(std::move(spec)), options_(options) {}

ProcessRun::~ProcessRun() {
  // Only the descriptor is released here; a child that still runs is neither signalled nor reaped.
  if (pidfd_ >= 0) ::close(pidfd_);
}

ChildGroups& ProcessRun::registry() const {
  return options_.registry ? *options_.registry : ChildGroups::shared();
}

std::expected<void, LaunchError> ProcessRun::start() {
  auto pid = spawnProcess(spec_);
  if (!pid) return std::unexpected(pid.error());
  // A pid is not reused before its process is reaped, so this works even for a child that has
  // already ended.
  int pidfd = process_fd::open(*pid);
  auto group = std::make_shared<ChildGroup>(*pid);
  std::lock_guard guard(lock);
  group_ = group;
  pidfd_ = pidfd;
  if (!exited_) registry().add(group);
  return {};
}

pid_t ProcessRun::pid() const {
  std::lock_guard guard(lock);
  return group_ ? group_->pid() : 0;
}

std::shared_ptr<ChildGroup> ProcessRun::group() const {
  std::lock_guard guard(lock);
  return group_;
}

bool ProcessRun::exited() const {
  std::lock_guard guard(lock);
  return exited_;
}

std::optional<int> ProcessRun::checkExit() {
  pid_t pid = 0;
  {
    // The lock covers only this block, since didExit takes the same non-recursive mutex further
    // down.
    std::lock_guard guard(lock);
    if (!group_) return std::nullopt;
    if (exited_) return status_;
    pid = group_->pid();
  }
  int waitStatus = 0;
  pid_t reaped = 0;
  do {
    reaped = ::waitpid(pid, &waitStatus, WNOHANG);
  } while (reaped < 0 && errno == EINTR);
  if (reaped == pid) {
    didExit(process_fd::terminationStatus(waitStatus));
  } else if (reaped < 0 && errno == ECHILD) {  // reaped elsewhere; the status is lost
    didExit(-1);
  } else {
    return std::nullopt;
  }
  std::lock_guard guard(lock);
  return status_;
}

int ProcessRun::exitFd() const {
  std::lock_guard guard(lock);
  return pidfd_;
}

void ProcessRun::didExit(int status) {
  std::shared_ptr<ChildGroup> group;
  {
    std::lock_guard guard(lock);
    exited_ = true;
    status_ = status;
    group = group_;
  }
  if (group) registry().remove(group.get());
}

CommandOutcome ProcessRun::wait(std::chrono::nanoseconds timeout, std::stop_token stop) {
  pid_t pid = 0;
  int pidfd = -1;
  {
    std::lock_guard guard(lock);
    if (!group_) return stopReason_.value_or(outcome::FailedToStart{"the process was not started"});
    // A second wait answers from the recorded status; the pid has been reaped and may belong to
    // another process by now.
    if (exited_) return stopReason_.value_or(outcome::Exited{status_});
    pid = group_->pid();
    pidfd = pidfd_;
  }

  files::UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  // The callback runs on the thread that requests the stop, or right here when the stop was
  // requested earlier, so it does no more than write the eventfd. Being declared after `wake`, it
  // is unregistered before that descriptor closes.
  std::stop_callback onStop(stop, [fd = wake.get()] {
    std::uint64_t one = 1;
    if (fd >= 0) (void)!::write(fd, &one, sizeof one);
  });

  const auto start = Clock::system().monotonic();
  // A time-out too large to add to the clock never fires.
  const bool finite = timeout < std::chrono::hours(24 * 365 * 100);
  const auto deadline = finite ? start + timeout : std::chrono::steady_clock::time_point::max();
  // Starting as true for an unlimited wait makes poll sleep without a time limit and skips the
  // deadline check.
  bool timedOutSent = !finite;
  bool cancelSent = false;

  while (true) {
    int waitStatus = 0;
    pid_t reaped = 0;
    if (pidfd < 0) {
      reaped = ::waitpid(pid, &waitStatus, WNOHANG);
    }
    if (reaped == 0) {
      pollfd fds[2] = {{pidfd, POLLIN, 0}, {wake.get(), POLLIN, 0}};
      int millis = timedOutSent ? -1 : pollMillis(deadline);
      if (pidfd < 0) millis = (millis < 0 || millis > 10) ? 10 : millis;  // no pidfd: a short poll loop
      int ready = ::poll(pidfd >= 0 ? fds : fds + 1, pidfd >= 0 ? 2 : 1, millis);
      if (ready < 0 && errno != EINTR) break;
      if (pidfd >= 0 && ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        do {
          // A readable pidfd means the child has ended, so this blocking call returns promptly.
          reaped = ::waitpid(pid, &waitStatus, 0);
        } while (reaped < 0 && errno == EINTR);
      }
    }
    if (reaped == pid) {
      didExit(process_fd::terminationStatus(waitStatus));
      break;
    }
    if (reaped < 0 && errno == ECHILD) {  // reaped elsewhere; the status is lost
      didExit(-1);
      break;
    }
    // Cancellation is looked at before the deadline: when both are due in one round, Cancelled is
    // recorded first and TimedOut does not replace it.
    if (stop.stop_requested() && !cancelSent) {
      cancelSent = true;
      this->stop(outcome::Cancelled{});
    }
    if (!timedOutSent && Clock::system().monotonic() >= deadline) {
      timedOutSent = true;
      this->stop(outcome::TimedOut{});
    }
    // Empties the eventfd; left readable, it would make every later poll return at once and the
    // loop spin.
    std::uint64_t drained = 0;
    (void)!::read(wake.get(), &drained, sizeof drained);
  }

  std::lock_guard guard(lock);
  // A recorded reason wins over the status, so a command that answers SIGTERM by exiting with 0
  // still counts as stopped.
  if (stopReason_) return *stopReason_;
  return outcome::Exited{status_};
}

void ProcessRun::signalProcess(int signo, const std::shared_ptr<ChildGroup>& group) {
  if (!group || group->pid() <= 0) return;
  if (group->ownsGroup()) {
    group->signal(signo);
    return;
  }
  int pidfd = -1;
  {
    std::lock_guard guard(lock);
    if (exited_) return;
    pidfd = pidfd_;
  }
  // The pidfd cannot reach another process that reused the pid after a reap.
  if (!process_fd::sendSignal(pidfd, signo)) group->signal(signo);
}

void ProcessRun::stop(CommandOutcome reason) {
  bool hasExited = false;
  std::shared_ptr<ChildGroup> group;
  {
    std::lock_guard guard(lock);
    if (!stopReason_) stopReason_ = std::move(reason);
    hasExited = exited_;
    group = group_;
  }
  if (hasExited || !group) return;
  signalProcess(SIGTERM, group);
  // The timer keeps the group alive but not the run, so a run released during the grace can go
  // away while its group is still killed.
  std::weak_ptr<ProcessRun> weak = weak_from_this();
  TimerService::shared().after(options_.killGrace, [weak, group] {
    // Descendants left in the group die too, even when the main process ended meanwhile.
    if (group->ownsGroup()) group->killGroup();
    auto run = weak.lock();
    if (run && !run->exited()) run->signalProcess(SIGKILL, group);
  });
}

}  // namespace quv
