/*
 * Sets up Unix stream sockets and moves bytes over them by pairing non-blocking calls with bounded
 * polls. Each pass through writeAll, readLine and drain checks the deadline, polls, then makes at
 * most one send or read, so a poll that reports nothing leads back to the deadline check. Setup
 * failures come back as a LocalBusError carrying the error text, while writeAll reports through
 * errno and readLine through the Line it returns. The functions share no state beyond the
 * descriptor handed between them.
 */
#include "engine/localbus/bus_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stop_token>

#include "engine/base/text.h"

namespace quv::local_bus_socket {

namespace {

constexpr int kBacklog = 64;
constexpr long long kLongestWaitMillis = 3'600'000;
// Pauses between attempts to reach a listener whose backlog is full.
constexpr Duration kFirstPause = std::chrono::milliseconds(2);
constexpr Duration kLongestPause = std::chrono::milliseconds(50);

std::unexpected<LocalBusError> ioFailure(std::string prefix, int code) {
  return std::unexpected(LocalBusError::io(std::move(prefix) + ": " + files::errorText(code)));
}

bool passed(MonoTime deadline) { return std::chrono::steady_clock::now() >= deadline; }

// One bounded wait: the time left in milliseconds plus one, at most an hour.
int waitMillis(MonoTime deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // The added one keeps the last fraction of a millisecond from becoming a busy loop: 0.4 ms left
  // truncates to 0 and polls for 1. A deadline missed by 5 ms gives -4, which is clamped to 0
  // because poll takes a negative time-out as no limit. Callers poll again after an hour's wait,
  // so the upper bound only keeps the value within int.
  return static_cast<int>(std::clamp<long long>(left.count() + 1, 0, kLongestWaitMillis));
}

// The path must already be checked against pathMax, since the copy has no bound of its own.
// Zero-initialising the structure supplies the closing zero.
sockaddr_un addressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

// A poll of one descriptor: 1 ready, 0 not ready (time-out or interruption), -1 failed with errno set.
int waitFor(int fd, short events, MonoTime deadline) {
  pollfd ready{fd, events, 0};
  const int n = ::poll(&ready, 1, waitMillis(deadline));
  if (n < 0) return errno == EINTR ? 0 : -1;
  return n;
}

}  // namespace

std::expected<files::UniqueFd, LocalBusError> listenUnix(const std::string& path) {
  if (path.size() > pathMax) return std::unexpected(LocalBusError::io(path + ": socket path too long"));
  ::unlink(path.c_str());
  files::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return ioFailure("socket", errno);
  const sockaddr_un address = addressOf(path);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return ioFailure("bind " + path, errno);
  }
  ::chmod(path.c_str(), 0600);
  if (::listen(fd.get(), kBacklog) != 0) {
    // The number is saved first because closing the descriptor and deleting the file may overwrite
    // errno.
    const int code = errno;
    fd.reset();
    ::unlink(path.c_str());
    return ioFailure("listen " + path, code);
  }
  return fd;
}

std::expected<files::UniqueFd, LocalBusError> connectUnix(const std::string& path, MonoTime deadline) {
  if (path.size() > pathMax) return std::unexpected(LocalBusError::io(path + ": socket path too long"));
  files::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return ioFailure("socket", errno);
  const sockaddr_un address = addressOf(path);
  Duration pause = kFirstPause;
  while (true) {
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    const int code = errno;
    if (code == EINTR) continue;
    if (code == EAGAIN) {
      // The listener's backlog is full: it may drain soon, or belong to a process that is stopped.
      if (passed(deadline)) return ioFailure("connect " + path, ETIMEDOUT);
      const Duration left = deadline - std::chrono::steady_clock::now();
      sleepFor(std::min(pause, left), std::stop_token{});
      // The pauses run 2, 4, 8, 16, 32 and then 50 ms, each cut to the time left.
      pause = std::min(pause * 2, kLongestPause);
      continue;
    }
    // EINPROGRESS means the attempt goes on in the background, so it is awaited below instead of
    // being started again.
    if (code != EINPROGRESS) return ioFailure("connect " + path, code);
    while (true) {
      const int ready = waitFor(fd.get(), POLLOUT, deadline);
      if (ready < 0) return ioFailure("connect " + path, errno);
      if (ready > 0) break;
      if (passed(deadline)) return ioFailure("connect " + path, ETIMEDOUT);
    }
    // A writable socket only says that the attempt has ended. SO_ERROR tells how: 0 for connected,
    // otherwise the error number to report.
    int pending = 0;
    socklen_t size = sizeof pending;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &pending, &size) != 0) return ioFailure("connect " + path, errno);
    if (pending != 0) return ioFailure("connect " + path, pending);
    return fd;
  }
}

bool writeAll(int fd, std::string_view bytes, MonoTime deadline) {
  int lastError = 0;
  auto fail = [&] {
    errno = lastError;
    return false;
  };
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    if (passed(deadline)) return fail();
    const int ready = waitFor(fd, POLLOUT, deadline);
    if (ready < 0) {
      lastError = errno;
      return fail();
    }
    if (ready == 0) continue;
    const std::size_t size = std::min(chunk, bytes.size() - sent);
    const ssize_t n = ::send(fd, bytes.data() + sent, size, MSG_NOSIGNAL);
    if (n >= 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    lastError = errno;
    // The socket may poll as writable while the system is short of buffers, so a short sleep keeps
    // this loop from spinning.
    if (lastError == ENOBUFS) {
      sleepFor(std::chrono::milliseconds(1), std::stop_token{});
    } else if (lastError != EINTR && lastError != EAGAIN) {
      return fail();
    }
  }
  return true;
}

Line readLine(int fd, MonoTime deadline, std::size_t max) {
  std::string collected;
  int lastError = 0;
  auto ended = [&](Line::Kind kind) { return Line{kind, {}, lastError}; };
  char buffer[chunk];
  while (true) {
    if (passed(deadline)) return ended(Line::Kind::timedOut);
    const int ready = waitFor(fd, POLLIN, deadline);
    if (ready < 0) {
      lastError = errno;
      return ended(Line::Kind::timedOut);
    }
    if (ready == 0) continue;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return ended(Line::Kind::closed);
    if (n < 0) {
      lastError = errno;
      if (lastError == EINTR || lastError == EAGAIN) continue;
      return ended(Line::Kind::closed);
    }
    const std::string_view got(buffer, static_cast<std::size_t>(n));
    const std::size_t feed = got.find('\n');
    // Without a line feed `feed` is npos, and substr then takes the whole piece.
    collected.append(got.substr(0, feed));
    // The limit counts bytes before the line feed and is tested before the line is accepted. With
    // max 10, ten bytes and a line feed pass, while eleven are too long even when their line feed
    // came in the same read.
    if (collected.size() > max) return ended(Line::Kind::tooLong);
    if (feed != std::string_view::npos) return Line{Line::Kind::line, text::repairUTF8(collected), lastError};
  }
}

void drain(int fd, MonoTime deadline) {
  char buffer[chunk];
  while (!passed(deadline)) {
    const int ready = waitFor(fd, POLLIN, deadline);
    if (ready < 0) return;
    if (ready == 0) continue;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return;
    if (n < 0 && errno != EINTR && errno != EAGAIN) return;
  }
}

bool refusesConnections(const std::string& path) {
  if (path.size() > pathMax) return false;
  files::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return false;
  const sockaddr_un address = addressOf(path);
  int result;
  do {
    result = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  // Other failures, such as a missing file or a full backlog, do not count as a refusal.
  return result != 0 && errno == ECONNREFUSED;
}

}  // namespace quv::local_bus_socket
