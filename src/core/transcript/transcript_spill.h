// TranscriptSpill: a private, nameless file on disk that holds the bytes of a transcript the app keeps but does
// not show, so that they sit in the file system's cache rather than in the process. Made in a folder (O_TMPFILE,
// else a created and at once removed file), readable by this user only, gone when the last copy of the handle
// goes. Writes append through a buffer; reads go from the start, through another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/base/files.h"

namespace quv {

class TranscriptSpill {
 public:
  // A new empty spill in `folder`; nothing when no file can be made there.
  static std::optional<TranscriptSpill> make(const std::filesystem::path& folder);

  TranscriptSpill(TranscriptSpill&&) noexcept = default;
  TranscriptSpill& operator=(TranscriptSpill&&) noexcept = default;

  // Appends bytes; false once a write failed (every later call fails too).
  bool put(std::string_view bytes);
  // Writes out what the buffer holds; false when any write failed.
  bool flush();
  // Whether a write failed.
  bool failed() const { return failed_; }
  // The bytes written so far (after a flush).
  std::uint64_t size() const { return written_; }
  // Where the next byte put goes (while writing), or where the next byte taken comes from (while reading).
  std::uint64_t position() const { return reading_ ? readFrom_ - buffer_.size() + readAt_ : written_ + buffer_.size(); }
  // The `count` bytes written at `offset`, into `out` (replacing it), whatever is being read or written;
  // false when they were not all written out yet or cannot be read.
  bool readAt(std::uint64_t offset, std::size_t count, std::string& out) const;

  // Starts reading again from the byte at `from` (the first by default).
  void rewind(std::uint64_t from = 0);
  // The next `count` bytes into `out` (replacing it); false past the end or on a read error.
  bool take(std::size_t count, std::string& out);
  bool take(std::size_t count, char* out);

 private:
  explicit TranscriptSpill(files::UniqueFd fd) : fd_(std::move(fd)) {}
  // Writes the bytes at the end of the file; false (and failed from then on) when a write fails.
  bool writeOut(std::string_view bytes);

  files::UniqueFd fd_;
  std::string buffer_;
  std::size_t readAt_ = 0;  // in buffer_, while reading
  std::uint64_t written_ = 0;
  std::uint64_t readFrom_ = 0;  // the file offset the next refill reads
  bool failed_ = false;
  bool reading_ = false;
};

}  // namespace quv
