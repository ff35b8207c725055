#include "app/terminal/pty_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>

#include <cerrno>

#include "engine/proc/process_fd.h"

namespace quv::app {

namespace {

// waitid on a process descriptor (P_PIDFD, which this C library does not name).
const auto pidfdIdType = static_cast<idtype_t>(3);

ChildGroups& registryOf(const PtyProcess::Options& options) {
  return options.registry ? *options.registry : ChildGroups::shared();
}

}  // namespace

PtyProcess::PtyProcess(Options options, QObject* parent) : QObject(parent), options_(options) {}

PtyProcess::~PtyProcess() {
  // A terminal that was being ended takes the rest of its session with it, whether or not the shell is
  // still there.
  if (pid_ > 0 && (!exited_ || killPending_)) killSession();
  if (pid_ > 0 && !reaped_) reap(true);
}

std::expected<void, LaunchError> PtyProcess::start(const PtySpec& spec) {
  if (pid_ > 0) return std::unexpected(LaunchError{EBUSY});
  auto child = spawnInPty(spec);
  if (!child) return std::unexpected(child.error());
  master_ = std::move(child->master);
  pid_ = child->pid;
  pidfd_ = UniqueFd(process_fd::open(pid_));
  group_ = std::make_shared<ChildGroup>(pid_);
  registryOf(options_).add(group_);
  buffer_.resize(readPiece);

  readNotifier_ = new QSocketNotifier(master_.get(), QSocketNotifier::Read, this);
  connect(readNotifier_, &QSocketNotifier::activated, this, [this] { readSome(); });
  writeNotifier_ = new QSocketNotifier(master_.get(), QSocketNotifier::Write, this);
  writeNotifier_->setEnabled(false);
  connect(writeNotifier_, &QSocketNotifier::activated, this, [this] { flushWrites(); });
  if (pidfd_) {
    endNotifier_ = new QSocketNotifier(pidfd_.get(), QSocketNotifier::Read, this);
    connect(endNotifier_, &QSocketNotifier::activated, this, [this] { onProcessEnded(); });
  }
  return {};
}

void PtyProcess::readSome() {
  if (outputEnded_) return;
  for (int turn = 0; turn < readsPerTurn; ++turn) {
    ssize_t got = ::read(master_.get(), buffer_.data(), buffer_.size());
    if (got > 0) {
      if (onOutput) onOutput(std::string_view(buffer_.data(), static_cast<std::size_t>(got)));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      finishIfDone();  // all that was in the terminal has been delivered
      return;
    }
    // EIO (no process holds the terminal any more) or end of file: the output is over.
    outputEnded_ = true;
    readNotifier_->setEnabled(false);
    writeNotifier_->setEnabled(false);
    pending_.clear();
    finishIfDone();
    return;
  }
  // More may be waiting: the notifier fires again on the next turn.
}

void PtyProcess::onProcessEnded() {
  if (exited_) return;
  siginfo_t info{};
  if (::waitid(pidfdIdType, pidfd_.get(), &info, WEXITED | WNOWAIT) < 0) return;
  if (info.si_pid == 0) return;
  exited_ = true;
  endNotifier_->setEnabled(false);
  // After terminate() the kill still comes: jobs in other groups of the session may outlive the shell.
  if (!killPending_) {
    killTimer_.stop();
    qtKillTimer_.reset();
  }
  PtyEnd end;
  if (info.si_code == CLD_EXITED)
    end.exitCode = info.si_status;
  else
    end.signal = info.si_status;
  end_ = end;
  // Deliver what the terminal still holds; the end follows when it is drained.
  if (outputEnded_)
    finishIfDone();
  else
    readSome();
}

void PtyProcess::finishIfDone() {
  if (!exited_ || endReported_) return;
  endReported_ = true;
  pending_.clear();
  if (writeNotifier_) writeNotifier_->setEnabled(false);
  if (readNotifier_) readNotifier_->setEnabled(false);
  if (!options_.keepZombie) release();
  if (onEnd) onEnd(*end_);
}

void PtyProcess::write(std::string_view bytes) {
  if (pid_ <= 0 || exited_ || outputEnded_ || bytes.empty()) return;
  pending_.append(bytes);
  flushWrites();
}

void PtyProcess::flushWrites() {
  while (!pending_.empty()) {
    ssize_t put = ::write(master_.get(), pending_.data(), pending_.size());
    if (put > 0) {
      pending_.erase(0, static_cast<std::size_t>(put));
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      writeNotifier_->setEnabled(true);
      return;
    }
    pending_.clear();  // the terminal is gone
    break;
  }
  if (writeNotifier_) writeNotifier_->setEnabled(false);
}

void PtyProcess::resize(int rows, int columns) {
  if (!master_ || exited_) return;
  winsize size{};
  size.ws_row = ptySide(rows);
  size.ws_col = ptySide(columns);
  ::ioctl(master_.get(), TIOCSWINSZ, &size);
}

void PtyProcess::terminate() {
  if (!running() || killPending_) return;
  group_->signal(SIGHUP);
  killPending_ = true;
  auto kill = [this] {
    killPending_ = false;
    killSession();
  };
  if (options_.timers) {
    killTimer_ = options_.timers->after(killDelay, this, kill);
  } else {
    auto* timer = new QTimer();
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, kill);
    timer->start(std::chrono::duration_cast<std::chrono::milliseconds>(killDelay));
    qtKillTimer_.reset(timer);
  }
}

void PtyProcess::killSession() {
  if (pidfd_ && !exited_) process_fd::sendSignal(pidfd_.get(), SIGKILL);
  if (group_) group_->killSession();
}

void PtyProcess::release() {
  if (pid_ <= 0 || reaped_ || !exited_) return;
  reap(false);
}

void PtyProcess::reap(bool block) {
  (void)block;
  siginfo_t info{};
  int r;
  if (pidfd_) {
    do {
      r = ::waitid(pidfdIdType, pidfd_.get(), &info, WEXITED);
    } while (r < 0 && errno == EINTR);
  } else {
    do {
      r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED);
    } while (r < 0 && errno == EINTR);
  }
  reaped_ = true;
  if (group_) registryOf(options_).remove(group_.get());
  if (endNotifier_) endNotifier_->setEnabled(false);
  pidfd_.reset();
}

}  // namespace quv::app
