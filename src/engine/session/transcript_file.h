// Byte-level handling of a JSON Lines transcript: reading it whole, cutting it into numbered lines, and
// appending to it so that a line torn by a crash never glues itself to the next event.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/files.h"

namespace quv::transcriptfile {

// Reads a whole regular file, refusing a symbolic link in the last component.
std::expected<std::string, files::FileError> readWhole(const std::filesystem::path& path);

struct Line {
  std::int64_t number = 0;  // from 1; blank lines are dropped and not counted
  std::string_view bytes;
  bool unterminated = false;  // the file's last line, with no line feed after it
};
// Splits at every line feed, dropping empty pieces.
std::vector<Line> lines(std::string_view bytes);

// Opens an existing transcript for writing (never creates one, never follows a final link).
std::expected<files::UniqueFd, files::FileError> openForAppend(const std::filesystem::path& path);

// Makes sure the file ends with a line feed before anything is added. When it does not, its last line is
// either whole (only the line feed was lost: one is added) or the tail of an interrupted write (`isWhole`
// says no: it is cut back to the last line feed). Answers the number of bytes cut.
std::expected<std::uint64_t, files::FileError> mendTail(int fd, const std::filesystem::path& path,
                                                        const std::function<bool(std::string_view)>& isWhole);

// Writes all of `bytes` at the end of the file.
std::expected<void, files::FileError> writeAtEnd(int fd, const std::filesystem::path& path, std::string_view bytes);

}  // namespace quv::transcriptfile
