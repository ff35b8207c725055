/*
 * Appends bytes to a file without a name through a 1 MiB buffer, then serves them back in order
 * through the same buffer. A spill starts out writing; rewind flushes it and turns it to reading
 * for good, after which put returns false. A failed write or sequential read sets failed_, which
 * makes put, flush, take and readAt return false. readAt stands apart from both modes: it touches
 * neither the buffer nor the read position.
 */
#include "core/transcript/transcript_spill.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quv {
namespace {

// Bytes gathered before a write, and read ahead at a time.
constexpr std::size_t bufferSize = std::size_t{1} << 20;

files::UniqueFd nameless(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return files::UniqueFd(fd);
  // Without O_TMPFILE on that file system: a file made there (mode 0600) and removed at once.
  std::string pattern = (folder / ".spill-XXXXXX").string();
  // mkostemp writes the chosen name over the X's in place, so pattern then holds the real path
  // that unlink needs.
  const int made = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (made < 0) return {};
  ::unlink(pattern.c_str());
  return files::UniqueFd(made);
}

}  // namespace

std::optional<TranscriptSpill> TranscriptSpill::make(const std::filesystem::path& folder) {
  files::UniqueFd fd = nameless(folder);
  if (!fd) return std::nullopt;
  return TranscriptSpill(std::move(fd));
}

bool TranscriptSpill::put(std::string_view bytes) {
  if (failed_ || reading_) return false;
  // Bytes already held go out before a piece that would overflow the buffer, which also keeps a
  // directly written piece behind them. With 1,000,000 bytes held and 100,000 more coming,
  // 1,100,000 exceeds 1,048,576, so the buffer is flushed first.
  if (buffer_.size() + bytes.size() > bufferSize && !flush()) return false;
  // A large piece goes out directly.
  if (bytes.size() >= bufferSize) return writeOut(bytes);
  buffer_.append(bytes);
  return true;
}

bool TranscriptSpill::flush() {
  if (failed_) return false;
  if (reading_) return true;
  if (!writeOut(buffer_)) return false;
  buffer_.clear();
  return true;
}

bool TranscriptSpill::writeOut(std::string_view rest) {
  while (!rest.empty()) {
    const ssize_t wrote = ::pwrite(fd_.get(), rest.data(), rest.size(), static_cast<off_t>(written_));
    if (wrote < 0 && errno == EINTR) continue;
    // The assignment yields true, so this records the failure and returns false in one step.
    if (wrote <= 0) return !(failed_ = true);
    written_ += static_cast<std::uint64_t>(wrote);
    rest.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

void TranscriptSpill::rewind(std::uint64_t from) {
  // The buffer is cleared below, so unwritten bytes must reach the file first. On a later rewind
  // it holds bytes read ahead, which must not be appended.
  if (!reading_) flush();
  reading_ = true;
  buffer_.clear();
  readAt_ = 0;
  readFrom_ = from;
}

bool TranscriptSpill::take(std::size_t count, char* out) {
  if (failed_ || !reading_) return false;
  while (count > 0) {
    if (readAt_ == buffer_.size()) {
      if (readFrom_ >= written_) return false;
      // Reads ahead a full buffer, or more if the caller wants more, but not past the written end:
      // with 512 KiB left and a count of 10, want is 512 KiB.
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(std::max(count, bufferSize), written_ - readFrom_));
      buffer_.resize(want);
      readAt_ = 0;
      const ssize_t got = ::pread(fd_.get(), buffer_.data(), want, static_cast<off_t>(readFrom_));
      if (got < 0 && errno == EINTR) {
        // The resize above filled the buffer with zero bytes; emptying it makes the next round
        // read again instead of handing those out.
        buffer_.clear();
        continue;
      }
      if (got <= 0) {
        buffer_.clear();
        return !(failed_ = true);
      }
      buffer_.resize(static_cast<std::size_t>(got));
      readFrom_ += static_cast<std::uint64_t>(got);
    }
    const std::size_t piece = std::min(count, buffer_.size() - readAt_);
    std::memcpy(out, buffer_.data() + readAt_, piece);
    readAt_ += piece;
    out += piece;
    count -= piece;
  }
  return true;
}

bool TranscriptSpill::readAt(std::uint64_t offset, std::size_t count, std::string& out) const {
  // Subtracting from written_ after the offset test avoids the overflow that offset + count could
  // have.
  if (failed_ || offset > written_ || count > written_ - offset) return false;
  out.resize(count);
  for (std::size_t done = 0; done < count;) {
    const ssize_t got = ::pread(fd_.get(), out.data() + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool TranscriptSpill::take(std::size_t count, std::string& out) {
  // Refuses a count larger than the whole file before resize allocates for it; the other take
  // finds out whether enough bytes remain.
  if (failed_ || !reading_ || count > written_) return false;
  out.resize(count);
  return take(count, out.data());
}

}  // namespace quv
