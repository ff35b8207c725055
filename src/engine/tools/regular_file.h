// Opening a file for the reading tools: regular files only, opened without blocking (a FIFO or a device
// is refused before anything is read), symbolic links followed, read in bounded pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/base/files.h"

namespace quv::regular_file {

struct Opened {
  files::UniqueFd fd;
  std::uint64_t size = 0;  // as reported when opened; 0 for files that do not know (as under /proc)
};

// errno on failure; EINVAL for anything that is not a regular file.
std::expected<Opened, int> open(const std::filesystem::path& path);

// Hands the file's bytes to `chunk` in pieces, from the start up to the size it had when opened (to the
// end of file when that size is 0), until `chunk` returns false or `stop` is requested. Returns errno
// on a read failure, else 0. A non-blocking read with nothing waiting counts as the end.
int forEachChunk(Opened& file, const std::function<bool(std::string_view)>& chunk, std::stop_token stop = {});

// Reads from `fd` into `out`, replacing what it held, until the end of file or `limit` bytes; false on a
// read failure. Meant for a file already checked to be regular: a read that would block counts as failed.
bool readUpTo(int fd, std::size_t limit, std::string& out);

// The whole file when it holds at most `maxBytes` bytes; EFBIG when larger.
std::expected<std::string, int> readAll(const std::filesystem::path& path, std::size_t maxBytes);

}  // namespace quv::regular_file
