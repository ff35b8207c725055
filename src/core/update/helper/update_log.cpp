/*
 * Builds dated lines and appends them to a descriptor, without ever reporting a failure to the
 * caller, so logging cannot stop an update.
 */
#include "core/update/helper/update_log.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace quv::update_log {

std::string stamp() {
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local {};
  localtime_r(&now.tv_sec, &local);
  char text[40];
  const std::size_t length = strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  // The milliseconds are cut, not rounded, and padded to three digits: 7,900,000 ns gives ".007".
  std::snprintf(text + length, sizeof text - length, ".%03ld", now.tv_nsec / 1'000'000);
  return text;
}

int open(const std::filesystem::path& file) {
  // O_APPEND puts each write at the file's current end, so several processes can share the log
  // without overwriting one another.
  return ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
}

void write(int fd, std::string_view text) {
  if (fd < 0) return;
  std::string line = stamp();
  line += ' ';
  line += text;
  line += '\n';
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    // A short write leaves the tail in `rest`, and the loop goes on from there.
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

void append(const std::filesystem::path& file, std::string_view text) {
  const int fd = open(file);
  if (fd < 0) return;
  write(fd, text);
  ::close(fd);
}

}  // namespace quv::update_log
