/*
 * Opens the path, checks what kind of file it got, then reads it to the end in chunks, telling a
 * missing file apart from a failure.
 */
#include "core/settings/settings_file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/base/files.h"

namespace quv::settings_file {

std::string ReadFailure::describe() const {
  if (code == 0) return "not a regular file";
  return files::errorText(code);
}

std::expected<std::optional<std::string>, ReadFailure> read(const std::filesystem::path& path) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would wait here, before the type check
  // could refuse it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    return std::unexpected(ReadFailure{ReadFailure::Step::open, errno});
  }
  files::UniqueFd file(fd);
  struct stat st {};
  // Checks the opened descriptor, not the path, so the file tested is the one read.
  if (::fstat(fd, &st) != 0) return std::unexpected(ReadFailure{ReadFailure::Step::read, errno});
  if (S_ISDIR(st.st_mode)) return std::unexpected(ReadFailure{ReadFailure::Step::read, EISDIR});
  if (!S_ISREG(st.st_mode)) return std::unexpected(ReadFailure{ReadFailure::Step::read, 0});
  std::string bytes;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ReadFailure{ReadFailure::Step::read, errno});
    }
    if (n == 0) break;
    bytes.append(buffer, std::size_t(n));
    // Tested after each chunk, so growth during the read is caught too. Exactly 16 MiB still
    // passes.
    if (bytes.size() > maxBytes) return std::unexpected(ReadFailure{ReadFailure::Step::read, EFBIG});
  }
  return bytes;
}

}  // namespace quv::settings_file
