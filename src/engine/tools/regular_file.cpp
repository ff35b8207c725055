/*
 * Reads regular files by path or by descriptor. open judges the file type on the descriptor it has
 * just opened and records the size; forEachChunk spends that size as a byte budget, and readAll
 * builds on both to collect a file under a cap. Errors travel as errno values. readUpTo stands
 * apart and works on a descriptor it leaves open.
 */
#include "engine/tools/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace quv::regular_file {

std::expected<Opened, int> open(const std::filesystem::path& path) {
  files::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return std::unexpected(errno);
  struct stat st {};
  // Asking the descriptor rather than the path ties the verdict to the file that will be read,
  // even if the path is renamed in between.
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
  if (!S_ISREG(st.st_mode)) return std::unexpected(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  return Opened{std::move(fd), static_cast<std::uint64_t>(st.st_size)};
}

int forEachChunk(Opened& file, const std::function<bool(std::string_view)>& chunk, std::stop_token stop) {
  std::vector<char> buffer(1u << 20);
  std::uint64_t left = file.size;
  const bool bounded = file.size > 0;
  while (!bounded || left > 0) {
    if (stop.stop_requested()) return ECANCELED;
    std::size_t want = buffer.size();
    // A file of 2.5 MiB is asked for as 1 MiB, 1 MiB and 0.5 MiB, so bytes appended after opening
    // are left out.
    if (bounded && left < want) want = static_cast<std::size_t>(left);
    const ssize_t n = ::read(file.fd.get(), buffer.data(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return 0;
      return errno;
    }
    if (n == 0) return 0;
    if (bounded) left -= static_cast<std::uint64_t>(n);
    if (!chunk(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) return 0;
  }
  return 0;
}

bool readUpTo(int fd, std::size_t limit, std::string& out) {
  bool failed = false;
  // Reads to `limit`, not to the size the callback is handed: GCC 12's library hands it the grown capacity,
  // which can be larger than asked.
  out.resize_and_overwrite(limit, [&](char* data, std::size_t) {
    std::size_t got = 0;
    while (got < limit) {
      const ssize_t n = ::read(fd, data + got, limit - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        failed = true;
        break;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    return got;
  });
  return !failed;
}

std::expected<std::string, int> readAll(const std::filesystem::path& path, std::size_t maxBytes) {
  auto file = open(path);
  if (!file) return std::unexpected(file.error());
  if (file->size > maxBytes) return std::unexpected(EFBIG);
  std::string bytes;
  bool tooLarge = false;
  int rc = forEachChunk(*file, [&](std::string_view piece) {
    // A file that reported size 0 passes the check above whatever it holds, so the cap is applied
    // again before each append. The flag is needed because forEachChunk returns 0 both for this
    // stop and for a normal end.
    if (bytes.size() + piece.size() > maxBytes) {
      tooLarge = true;
      return false;
    }
    bytes.append(piece);
    return true;
  });
  if (tooLarge) return std::unexpected(EFBIG);
  if (rc != 0) return std::unexpected(rc);
  return bytes;
}

}  // namespace quv::regular_file
