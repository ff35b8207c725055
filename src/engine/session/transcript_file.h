// Byte-level handling of a JSON Lines transcript: reading it whole, cutting it into numbered lines, and
// appending to it so that a line torn by a crash never glues itself to the next event.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/files.h"

namespace quv::transcriptfile {

// Test seam: told of every file this kit opens for reading, in any thread of the process; none by default
// (given none, stops telling).
void watchOpens(std::function<void(const std::filesystem::path&)> watcher);

// Reads a whole regular file, refusing a symbolic link in the last component.
std::expected<std::string, files::FileError> readWhole(const std::filesystem::path& path);

struct Line {
  std::int64_t number = 0;  // from 1; blank lines are dropped and not counted
  std::string_view bytes;
  bool unterminated = false;  // the file's last line, with no line feed after it
  std::size_t readableAfter = 0;  // how many bytes after `bytes` belong to the same buffer
};
// Splits at every line feed, dropping empty pieces.
std::vector<Line> lines(std::string_view bytes);

// The lines of a regular file as `lines` gives them, read a chunk at a time: what it holds is one chunk,
// or one line when a line is longer.
class LineReader {
 public:
  // Opens the file, refusing a symbolic link in the last component.
  static std::expected<LineReader, files::FileError> open(const std::filesystem::path& path);

  // The next line (valid until the next call), nothing at the end of the file, or the read's failure.
  std::expected<std::optional<Line>, files::FileError> next();

  // The file's size when it was opened, and how much of it the lines so far have taken.
  std::uint64_t size() const { return size_; }
  std::uint64_t consumed() const { return consumed_ + start_; }

 private:
  LineReader(files::UniqueFd fd, std::filesystem::path path, std::uint64_t size)
      : fd_(std::move(fd)), path_(std::move(path)), size_(size) {}
  // Reads more after what is left unread; false at the end of the file.
  std::expected<bool, files::FileError> fill();

  static constexpr std::size_t kChunk = 1 << 20;

  files::UniqueFd fd_;
  std::filesystem::path path_;
  std::string buffer_;
  std::size_t start_ = 0, end_ = 0;  // the unread bytes of `buffer_`
  std::int64_t number_ = 0;
  bool atEnd_ = false;
  std::uint64_t size_ = 0;
  std::uint64_t consumed_ = 0;  // bytes dropped from the front of `buffer_`
};

// Opens an existing transcript for appending (never creates one, never follows a final link).
std::expected<files::UniqueFd, files::FileError> openForAppend(const std::filesystem::path& path);
// Waits for the file's exclusive advisory lock on `fd` (released when `fd` is closed), which every writer
// of the transcript takes, in any process, around the mend of the tail and the write.
std::expected<void, files::FileError> lockForAppend(int fd, const std::filesystem::path& path);

// Makes sure the file ends with a line feed before anything is added. When it does not, its last line is
// either whole (only the line feed was lost: one is added) or the tail of an interrupted write (`isWhole`
// says no: it is cut back to the last line feed). Answers the number of bytes cut.
std::expected<std::uint64_t, files::FileError> mendTail(int fd, const std::filesystem::path& path,
                                                        const std::function<bool(std::string_view)>& isWhole);

// Writes all of `bytes` at the end of a file opened by openForAppend.
std::expected<void, files::FileError> writeAtEnd(int fd, const std::filesystem::path& path, std::string_view bytes);

}  // namespace quv::transcriptfile
