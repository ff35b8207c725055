/*
 * Reads transcripts, whole or line by line, and prepares them for appending. Readers open through
 * openRegular, which accepts regular files only; LineReader then serves lines as views into one
 * buffer that fill() shifts and refills. A writer opens with openForAppend, takes the lock with
 * lockForAppend, repairs an unfinished last line with mendTail and then adds its bytes with
 * writeAtEnd. The lock has to come before the mending, because mendTail acts on a size it read
 * earlier.
 */
#include "engine/session/transcript_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

namespace quv::transcriptfile {
namespace {

files::FileError failure(int code, const std::filesystem::path& path, std::string_view op) {
  return files::FileError{code, path, fmt::format("{}: {}", op, std::strerror(code))};
}

// Reads exactly `size` bytes at a given offset, leaving the descriptor's own position alone.
// Callers take the range from a size they have just read, so reaching the end early means the file
// shrank, and it is reported as an error instead of looping.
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

struct OpenWatch {
  std::atomic<bool> on{false};
  std::mutex lock;
  std::function<void(const std::filesystem::path&)> watcher;
};

OpenWatch& openWatch() {
  static OpenWatch instance;
  return instance;
}

std::expected<files::UniqueFd, files::FileError> openRegular(const std::filesystem::path& path) {
  // The relaxed flag only spares opens the mutex while nobody watches; the watcher itself is read
  // under the lock. It runs with that lock held, so it must not open a transcript through here or
  // call watchOpens. It is told before the open, so it also hears of opens that fail.
  if (OpenWatch& watch = openWatch(); watch.on.load(std::memory_order_relaxed)) {
    std::lock_guard g(watch.lock);
    if (watch.watcher) watch.watcher(path);
  }
  // O_NONBLOCK keeps the open from waiting when the path is a FIFO. The type is then checked on
  // the descriptor, not the path, so the file checked is the file read.
  auto fd = files::openNoFollow(path, O_RDONLY | O_NONBLOCK);
  if (!fd) return std::unexpected(fd.error());
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return std::unexpected(failure(errno, path, "fstat"));
  if (!S_ISREG(st.st_mode)) return std::unexpected(failure(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path, "open"));
  return fd;
}

// Reads into `out` until it is full or the file ends; the bytes read.
std::expected<std::size_t, files::FileError> readInto(int fd, const std::filesystem::path& path, char* out,
                                                      std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, out + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(failure(errno, path, "read"));
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace

void watchOpens(std::function<void(const std::filesystem::path&)> watcher) {
  OpenWatch& watch = openWatch();
  std::lock_guard g(watch.lock);
  // An empty function turns watching off again.
  watch.on = static_cast<bool>(watcher);
  watch.watcher = std::move(watcher);
}

std::expected<std::string, files::FileError> readWhole(const std::filesystem::path& path) {
  auto fd = openRegular(path);
  if (!fd) return std::unexpected(fd.error());
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return std::unexpected(failure(errno, path, "fstat"));
  // The size it has now, then whatever was added since, so the buffer is the file's size.
  std::string out;
  // The callback below can return only a length, so a read error leaves it through this variable.
  std::optional<files::FileError> failed;
  out.resize_and_overwrite(static_cast<std::size_t>(st.st_size), [&](char* data, std::size_t size) {
    auto got = readInto(fd->get(), path, data, size);
    if (!got) failed = got.error();
    return got.value_or(0);
  });
  if (failed) return std::unexpected(std::move(*failed));
  for (char more[65536];;) {
    auto got = readInto(fd->get(), path, more, sizeof more);
    if (!got) return std::unexpected(got.error());
    out.append(more, *got);
    // readInto stops short only at the end of the file, so a piece that is not full is the last. A
    // file that grew from 100 to 130 bytes gives 100 above and 30 here.
    if (*got < sizeof more) break;
  }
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
    // Empty lines are skipped and take no number: "a\n\nb" gives a as 1 and b as 2, with b marked
    // as lacking its line feed. The last value counts the bytes from the line's end to the end of
    // the input, line feed included.
    if (end > start) out.push_back(Line{++number, bytes.substr(start, end - start), last, bytes.size() - end});
    start = end + 1;
  }
  return out;
}

std::expected<LineReader, files::FileError> LineReader::open(const std::filesystem::path& path) {
  auto fd = openRegular(path);
  if (!fd) return std::unexpected(fd.error());
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return std::unexpected(failure(errno, path, "fstat"));
  // The size only guides how fill() sizes the buffer; reading goes on to the real end of the file.
  return LineReader(std::move(*fd), path, static_cast<std::uint64_t>(st.st_size));
}

// Returns whether bytes were added. It moves the unread bytes and may reallocate the buffer, so
// views handed out earlier end here and callers must work out their positions again from start_.
std::expected<bool, files::FileError> LineReader::fill() {
  if (atEnd_) return false;
  // Keep the unread bytes at the front, and make room when a line fills the whole buffer.
  if (start_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    // consumed_ is the file offset of the buffer's first byte, so consumed_ + end_ stays the total
    // read so far.
    consumed_ += start_;
    end_ -= start_;
    start_ = 0;
  }
  // Room for a chunk, or for the rest of the file as it was opened when that is less (one byte more, so the
  // read that follows it sees the end); a file that grew since, or a line longer than the buffer, doubles it.
  // The new bytes are left as they are: each is read into before anything looks at it.
  const std::uint64_t inBuffer = consumed_ + end_;
  const std::uint64_t rest = size_ > inBuffer ? size_ - inBuffer : 0;
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk / 2, rest + 1));
  if (buffer_.size() - end_ < wanted) {
    const std::size_t grown =
        std::max(2 * buffer_.size(), end_ + static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, rest + 1)));
    buffer_.resize_and_overwrite(grown, [](char*, std::size_t size) { return size; });
  }
  auto got = readInto(fd_.get(), path_, buffer_.data() + end_, buffer_.size() - end_);
  if (!got) return std::unexpected(got.error());
  // There is room for at least one byte by now, so zero means the end of the file and not a full
  // buffer.
  if (*got == 0) atEnd_ = true;
  end_ += *got;
  return *got > 0;
}

// Gives the next non-empty line, or nothing at the end. The line's text points into the buffer and
// holds only until the next call.
std::expected<std::optional<Line>, files::FileError> LineReader::next() {
  for (std::size_t scanned = start_;;) {
    const void* feed = std::memchr(buffer_.data() + scanned, '\n', end_ - scanned);
    if (feed) {
      const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(feed) - buffer_.data());
      const std::size_t begin = start_;
      start_ = at + 1;
      scanned = start_;
      if (at > begin) {
        return Line{++number_, std::string_view(buffer_.data() + begin, at - begin), false, buffer_.size() - at};
      }
      continue;  // an empty piece
    }
    const std::size_t unread = end_ - start_;
    auto more = fill();
    if (!more) return std::unexpected(more.error());
    // Only the new bytes need searching, since the unread ones held no line feed. The position is
    // rebuilt from start_ because fill() may have moved them to the front.
    scanned = start_ + unread;
    if (!*more) {
      if (start_ == end_) return std::nullopt;
      const std::size_t begin = start_;
      // Marks the unfinished last line as taken, so the following call finds nothing unread and
      // reports the end.
      start_ = end_;
      return Line{++number_, std::string_view(buffer_.data() + begin, end_ - begin), true, buffer_.size() - end_};
    }
  }
}

std::expected<files::UniqueFd, files::FileError> openForAppend(const std::filesystem::path& path) {
  // Read access too: mending looks at the last line before writing. O_APPEND puts every write at the end
  // as the file is then, whoever else writes to it.
  auto fd = files::openNoFollow(path, O_RDWR | O_APPEND | O_NONBLOCK);
  if (!fd) return fd;
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return std::unexpected(failure(errno, path, "fstat"));
  if (!S_ISREG(st.st_mode)) return std::unexpected(failure(EINVAL, path, "open"));
  return fd;
}

// Waits until no other open of the file holds the lock. flock is advisory, so it holds back only
// writers that take it too, and it lasts until it is released or the open file is closed.
std::expected<void, files::FileError> lockForAppend(int fd, const std::filesystem::path& path) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return std::unexpected(failure(errno, path, "flock"));
  }
  return {};
}

// Makes the file end in a line feed, or leaves it empty, so that the next append starts a line of
// its own. Returns the number of bytes cut off, which is 0 when the last line was whole and only
// lacked its feed.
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
    // For 100000 bytes the blocks are 34464 to 100000, then 0 to 34464. Without a line feed
    // anywhere, lineStart stays 0 and the whole file is the tail.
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
  // With 10 bytes and the last line feed at offset 6, the line starts at 7: the file is cut to 7
  // bytes and 3 is returned.
  if (::ftruncate(fd, lineStart) != 0) return std::unexpected(failure(errno, path, "ftruncate"));
  return static_cast<std::uint64_t>(size - lineStart);
}

// Does not seek, so the descriptor must be open with O_APPEND. A write may take only part of the
// bytes, and the loop sends the rest. On failure what was already written stays in the file, a
// partial line that mendTail deals with before a later append.
std::expected<void, files::FileError> writeAtEnd(int fd, const std::filesystem::path& path, std::string_view bytes) {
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
