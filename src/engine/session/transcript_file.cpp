#include "engine/session/transcript_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace quv::transcriptfile {
namespace {

files::FileError failure(int code, const std::filesystem::path& path, std::string_view op) {
  return files::FileError{code, path, fmt::format("{}: {}", op, std::strerror(code))};
}

std::expected<void, files::FileError> readFully(int fd, const std::filesystem::path& path, char* out,
                                                std::size_t size, off_t at) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t got = ::pread(fd, out + done, size - done, at + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(failure(errno, path, "read"));
    if (got == 0) return std::unexpected(failure(EIO, path, "read (file shrank)"));
    done += static_cast<std::size_t>(got);
  }
  return {};
}

}  // namespace

std::expected<std::string, files::FileError> readWhole(const std::filesystem::path& path) {
  auto fd = files::openNoFollow(path, O_RDONLY | O_NONBLOCK);
  if (!fd) return std::unexpected(fd.error());
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return std::unexpected(failure(errno, path, "fstat"));
  if (!S_ISREG(st.st_mode)) return std::unexpected(failure(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path, "open"));
  std::string out;
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  for (;;) {
    if (done == out.size()) out.resize(out.size() + std::max<std::size_t>(out.size() / 2, 4096));
    ssize_t got = ::read(fd->get(), out.data() + done, out.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(failure(errno, path, "read"));
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  out.resize(done);
  return out;
}

std::vector<Line> lines(std::string_view bytes) {
  std::vector<Line> out;
  std::int64_t number = 0;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    bool last = end == std::string_view::npos;
    if (last) end = bytes.size();
    if (end > start) out.push_back(Line{++number, bytes.substr(start, end - start), last});
    start = end + 1;
  }
  return out;
}

std::expected<files::UniqueFd, files::FileError> openForAppend(const std::filesystem::path& path) {
  // Read access too: mending looks at the last line before writing.
  auto fd = files::openNoFollow(path, O_RDWR | O_NONBLOCK);
  if (!fd) return fd;
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return std::unexpected(failure(errno, path, "fstat"));
  if (!S_ISREG(st.st_mode)) return std::unexpected(failure(EINVAL, path, "open"));
  return fd;
}

std::expected<std::uint64_t, files::FileError> mendTail(int fd, const std::filesystem::path& path,
                                                        const std::function<bool(std::string_view)>& isWhole) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(failure(errno, path, "fstat"));
  off_t size = st.st_size;
  if (size == 0) return 0;
  char last = 0;
  if (auto r = readFully(fd, path, &last, 1, size - 1); !r) return std::unexpected(r.error());
  if (last == '\n') return 0;

  // Find where the last line starts, reading backwards in blocks.
  off_t lineStart = 0;
  std::string block;
  for (off_t end = size; end > 0;) {
    off_t begin = std::max<off_t>(0, end - 65536);
    block.resize(static_cast<std::size_t>(end - begin));
    if (auto r = readFully(fd, path, block.data(), block.size(), begin); !r) return std::unexpected(r.error());
    std::size_t nl = block.rfind('\n');
    if (nl != std::string::npos) {
      lineStart = begin + static_cast<off_t>(nl) + 1;
      break;
    }
    end = begin;
  }
  std::string tail(static_cast<std::size_t>(size - lineStart), '\0');
  if (auto r = readFully(fd, path, tail.data(), tail.size(), lineStart); !r) return std::unexpected(r.error());
  if (isWhole(tail)) {
    if (auto w = writeAtEnd(fd, path, "\n"); !w) return std::unexpected(w.error());
    return 0;
  }
  if (::ftruncate(fd, lineStart) != 0) return std::unexpected(failure(errno, path, "ftruncate"));
  return static_cast<std::uint64_t>(size - lineStart);
}

std::expected<void, files::FileError> writeAtEnd(int fd, const std::filesystem::path& path, std::string_view bytes) {
  if (::lseek(fd, 0, SEEK_END) < 0) return std::unexpected(failure(errno, path, "lseek"));
  while (!bytes.empty()) {
    ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return std::unexpected(failure(errno, path, "write"));
    if (wrote == 0) return std::unexpected(failure(EIO, path, "write"));
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return {};
}

}  // namespace quv::transcriptfile
