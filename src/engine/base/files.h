// File rules for everything the system owns: atomic replace, private modes, no following a final
// symbolic link, and the process's private temporary folder (never the shared /tmp directly).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace quv::files {

struct FileError {
  int code = 0;  // errno
  std::filesystem::path path;
  std::string message;  // strerror text with the operation, e.g. "open: No such file or directory"
  std::string describe() const;
};

// An owned file descriptor, closed on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) { reset(); fd_ = std::exchange(o.fd_, -1); }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  explicit operator bool() const { return fd_ >= 0; }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Writes to a temporary file in the same folder, fsyncs and renames it into place. Refuses when the
// destination is a symbolic link.
std::expected<void, FileError> writeAtomically(const std::filesystem::path& path, std::string_view data,
                                               mode_t mode = 0600);
// Creates the folder and its missing parents; the folder itself gets `mode` (tightened if it exists).
std::expected<void, FileError> ensureFolder(const std::filesystem::path& path, mode_t mode = 0700);
// open(2) with O_NOFOLLOW and O_CLOEXEC added.
std::expected<UniqueFd, FileError> openNoFollow(const std::filesystem::path& path, int flags, mode_t mode = 0600);
// Reads a regular file (refusing FIFOs, devices and folders without blocking) up to `maxBytes`;
// larger files give EFBIG.
std::expected<std::string, FileError> readRegularFile(const std::filesystem::path& path,
                                                      std::size_t maxBytes = 64u << 20);

// The process's private temporary folder, mode 0700: $XDG_RUNTIME_DIR/quv/<pid-unique> when usable,
// else one made with mkdtemp under $TMPDIR or /tmp. Created on first use, removed at exit.
const std::filesystem::path& privateTempFolder();
// A new file in the private temporary folder, O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600.
std::expected<std::pair<UniqueFd, std::filesystem::path>, FileError> createPrivateTempFile(std::string_view prefix);

}  // namespace quv::files
