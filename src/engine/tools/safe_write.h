// SafeWrite: how the writing tools put bytes into a file. With the target the permission gate examined,
// the file is opened without following a final link and re-checked on the open descriptor just before
// writing (same file, no symbolic link on the path, no new hard links), then written in place; without
// one it is replaced atomically. A failed write leaves the file as it was: the new size is reserved
// before the old bytes are touched, and the old bytes are put back when writing fails.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/foundation/write_target.h"

namespace quv {

struct SafeWriteError {
  enum class Kind {
    moved,   // the path no longer leads to the examined file; `text` is the cause, possibly empty
    failed,  // a system call failed; `text` is its message
  };
  Kind kind = Kind::failed;
  std::string text;

  std::string describe() const;
  friend bool operator==(const SafeWriteError&, const SafeWriteError&) = default;
};

// The system calls that change the file, replaceable so tests can make them fail part-way.
struct SafeWriteOps {
  std::function<ssize_t(int fd, const void* data, std::size_t size, off_t offset)> pwrite;
  std::function<int(int fd, off_t offset, off_t length)> fallocate;  // returns an errno value, 0 on success
  std::function<int(int fd)> fsync;                                   // returns -1 and sets errno on failure
  static const SafeWriteOps& system();
};

namespace safe_write {

// The old bytes of a file larger than this are not kept for restoring; the reserved size still
// protects it from a full disk.
inline constexpr std::size_t backupLimit = 256u << 20;

// Writes `data` to `path`, re-checked against `target` when there is one; `mkdir` creates missing
// parent folders first.
std::expected<void, SafeWriteError> write(std::string_view data, const std::filesystem::path& path,
                                          const std::optional<WriteTarget>& target, bool mkdir,
                                          const SafeWriteOps& ops = SafeWriteOps::system());

// Checks that the open descriptor is still the file at `path`, that nothing on `path` is a symbolic
// link, and that the file has at most `links` hard links.
std::expected<void, SafeWriteError> sameUnlinked(int fd, const std::string& path, std::uint64_t links);

}  // namespace safe_write
}  // namespace quv
