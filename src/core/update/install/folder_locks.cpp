/*
 * Takes `flock`s on folder descriptors without ever waiting: a lock that is not free at once
 * counts as refused.
 */
#include "core/update/install/folder_locks.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <system_error>

namespace quv::folder_locks {
namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

files::UniqueFd holdShared(const std::filesystem::path& folder) {
  files::UniqueFd fd(::open(folder.c_str(), folderFlags));
  if (!fd || flock(fd.get(), LOCK_SH | LOCK_NB) != 0) return {};
  return fd;
}

bool removeUnlessHeld(const std::filesystem::path& folder) {
  files::UniqueFd fd(::open(folder.c_str(), folderFlags));
  // A plain file or a link fails to open with one of these two errors and is still removed; a
  // missing entry returns false.
  if (!fd && errno != ENOTDIR && errno != ELOOP) return false;
  if (fd && flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return !ignored;
}

}  // namespace quv::folder_locks
