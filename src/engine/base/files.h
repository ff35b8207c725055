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
  // The message and the path: "open: No such file or directory (/a/b)".
  std::string describe() const;
  bool operator==(const FileError&) const = default;
};

// The C library's English text for an error number, whatever locale the process runs in.
std::string errorText(int code);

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

// Writes to a temporary file in the same folder, fsyncs it, renames it into place and fsyncs the folder.
// The file gets exactly `mode`, whatever the umask. Refuses (ELOOP) when the destination is a symbolic
// link; on failure the temporary file is removed and the old content stays.
std::expected<void, FileError> writeAtomically(const std::filesystem::path& path, std::string_view data,
                                               mode_t mode = 0600);
// How a replacing write waits for the disk. `durable` fsyncs the file before the rename and the folder after
// it, so the new content survives a crash. `visible` leaves both out: other processes still see the old
// content or the new, never a mix, but a crash may lose the new one; for files rewritten every few seconds
// that mean nothing once their process is gone, where each fsync would only stall the writer.
enum class WriteSync { durable, visible };
// The same with a temporary file of exactly the name `tempName` in the destination's folder, created with
// O_EXCL (a file of that name already there fails with EEXIST; a name holding "/" or NUL with EINVAL).
std::expected<void, FileError> writeAtomicallyVia(const std::filesystem::path& path, std::string_view tempName,
                                                  std::string_view data, mode_t mode = 0600,
                                                  WriteSync sync = WriteSync::durable);
// An exclusive flock(2) on a folder, held for the object's life, so that processes sharing the folder take
// turns at a read-modify-write of its files. Waits for the lock, or with `tryOnly` gives up at once when
// another holder has it (`busy()`); a folder that cannot be opened gives an object that holds nothing
// (`held()` false).
class FolderLock {
 public:
  enum class Wait { wait, tryOnly };
  explicit FolderLock(const std::filesystem::path& folder, Wait wait = Wait::wait);
  bool held() const { return static_cast<bool>(fd_); }
  bool busy() const { return busy_; }

 private:
  UniqueFd fd_;
  bool busy_ = false;
};

// Creates the folder and its missing parents (which get the same mode); the folder itself ends with
// exactly `mode`, also when it already existed. Refuses (ELOOP) when the folder is a symbolic link.
std::expected<void, FileError> ensureFolder(const std::filesystem::path& path, mode_t mode = 0700);
// Removes a file (a symbolic link itself, never what it points to): true when it was removed, false
// when nothing was there. A folder in its place gives EISDIR.
std::expected<bool, FileError> removeFile(const std::filesystem::path& path);
// Writes all of `data` to the descriptor, going on after short writes and EINTR; false (errno set) on an error.
bool writeAll(int fd, std::string_view data);

// open(2) with O_NOFOLLOW and O_CLOEXEC added.
std::expected<UniqueFd, FileError> openNoFollow(const std::filesystem::path& path, int flags, mode_t mode = 0600);
// Reads a regular file up to `maxBytes`; larger files give EFBIG. FIFOs and devices (EINVAL), folders
// (EISDIR) and a final symbolic link (ELOOP) are refused without blocking.
std::expected<std::string, FileError> readRegularFile(const std::filesystem::path& path,
                                                      std::size_t maxBytes = 64u << 20);
// The same for the file `name` in the folder open at `folderFd`, read into `out` (a caller reading many files keeps
// one buffer for them all). Gives 0 or the error number.
int readRegularFileAt(int folderFd, const char* name, std::string& out, std::size_t maxBytes = 64u << 20);

// The process's private temporary folder, mode 0700, with a random name: $XDG_RUNTIME_DIR/quv/run-XXXXXX
// when the runtime folder is ours and private, else quv-XXXXXX made with mkdtemp under $TMPDIR or /tmp.
// Created on first use, removed at exit or quick_exit by the process that made it (best effort). Throws
// std::system_error when no such folder can be made.
const std::filesystem::path& privateTempFolder();
// A new file `prefix` + 16 random hex digits in the private temporary folder, opened read-write with
// O_CREAT|O_EXCL|O_NOFOLLOW|O_CLOEXEC, mode 0600. A prefix holding '/' gives EINVAL.
std::expected<std::pair<UniqueFd, std::filesystem::path>, FileError> createPrivateTempFile(std::string_view prefix);

}  // namespace quv::files
