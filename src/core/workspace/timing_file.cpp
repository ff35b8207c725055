/*
 * Appends log lines to a file from a serial queue. write() only queues the bytes, and the file is
 * opened and closed anew for each line, so no descriptor is held between lines.
 */
#include "core/workspace/timing_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "engine/base/files.h"

namespace quv {
namespace {

constexpr int kFlags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

TimingFile::TimingFile(std::filesystem::path path) : path_(std::move(path)), queue_(std::string(queueName)) {}

void TimingFile::write(std::string line) {
  line.push_back('\n');
  queue_.async([this, bytes = std::move(line)] { append(bytes); });
}

void TimingFile::drain() {
  // An empty task on the serial queue runs after those queued before it, so waiting for it waits
  // for them.
  queue_.sync([] {});
}

void TimingFile::append(const std::string& bytes) const {
  int fd = ::open(path_.c_str(), kFlags, 0600);
  // O_CREAT already makes a missing file, so ENOENT points to a missing folder; it is made and the
  // open tried once more.
  if (fd < 0 && errno == ENOENT) {
    (void)files::ensureFolder(path_.parent_path(), 0700);
    fd = ::open(path_.c_str(), kFlags, 0600);
  }
  if (fd < 0) return;
  files::UniqueFd owned(fd);
  // One write per line: O_APPEND places it whole at the end, whoever else appends.
  ssize_t wrote;
  do {
    wrote = ::write(fd, bytes.data(), bytes.size());
  } while (wrote < 0 && errno == EINTR);
}

}  // namespace quv
