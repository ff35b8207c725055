/*
 * Makes a uniquely named folder, locks it and checks that the path still names the locked folder,
 * starting over when another process got in between. The object then owns both the path and the
 * lock's descriptor, and its destruction removes the folder.
 */
#include "core/update/install/work_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "core/update/install/install_location.h"
#include "engine/base/ids.h"

namespace quv {
namespace {

files::FileError failure(const std::filesystem::path& path, std::string_view operation, int code) {
  return files::FileError{code, path, std::string(operation) + ": " + files::errorText(code)};
}

}  // namespace

std::expected<WorkFolder, files::FileError> WorkFolder::make(const std::filesystem::path& root) {
  // Between the folder's making and its lock another start's clean-up may take it: then a fresh one.
  std::filesystem::path path;
  for (int attempt = 0; attempt < 3; ++attempt) {
    path = root / (std::string(InstallLocation::workPrefix) + ids::uuidLower());
    if (mkdir(path.c_str(), 0700) != 0) return std::unexpected(failure(path, "mkdir", errno));
    files::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
      if (errno == ENOENT) continue;
      return std::unexpected(failure(path, "open", errno));
    }
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) continue;
      return std::unexpected(failure(path, "flock", errno));
    }
    struct stat held {};
    struct stat named {};
    // The lock belongs to the opened folder, not to its name. Only the same device and inode prove
    // that the path was not removed or replaced before the lock was taken; otherwise the next
    // attempt begins.
    if (fstat(fd.get(), &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      return WorkFolder(std::move(path), std::move(fd));
    }
  }
  return std::unexpected(failure(path, "mkdir", EAGAIN));
}

WorkFolder::~WorkFolder() {
  // A moved-from object has an empty path and must remove nothing. Otherwise the lock still holds
  // during the removal, since `fd_` is destroyed only after this body.
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace quv
