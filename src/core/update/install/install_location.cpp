/*
 * Decides from a program's path whether it belongs to an install, and whether that install may be
 * updated in place. `of` works out the root and version from the path's shape and checks the
 * `current` link on disk; `writable` builds on it and adds the file system and ownership gates.
 */
#include "core/update/install/install_location.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <system_error>

#include "core/settings/quv_strings.h"

namespace quv {
namespace {

UpdateError failure(std::string_view key, const std::map<std::string, std::string>& values = {}) {
  return UpdateError{QuvStrings::t(key, values, "ko")};
}

// A folder (not a link to one) that `user` owns and this process may write to.
bool ownFolder(const std::filesystem::path& folder, uid_t user) {
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != user) return false;
  // Creating or renaming entries in a folder needs both write and search permission. AT_EACCESS
  // asks for the effective user, the one the later file operations run as.
  return faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace

std::filesystem::path InstallLocation::runningProgram() {
  std::error_code error;
  // On Linux the link's text gains " (deleted)" once the file is unlinked; `of` then refuses it,
  // since the file name is no longer "quv".
  auto target = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : target;
}

std::expected<InstallLocation, UpdateError> InstallLocation::of(const std::filesystem::path& program) {
  const std::filesystem::path file = program.lexically_normal();
  const std::filesystem::path bin = file.parent_path();
  const std::filesystem::path version = bin.parent_path();
  const std::filesystem::path versions = version.parent_path();
  // For /opt/quv/versions/1.4.0/bin/quv the parents are bin, 1.4.0 and versions, which leaves the
  // root /opt/quv and the running version "1.4.0".
  const bool shaped = file.is_absolute() && file.filename() == "quv" && bin.filename() == "bin" &&
                      !version.filename().empty() && versions.filename() == versionsName;
  if (!shaped) return std::unexpected(failure("desktop.mac.update.err.notPackaged"));
  InstallLocation location{versions.parent_path(), version.filename().string()};
  struct stat link {};
  if (lstat(location.current().c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
    return std::unexpected(failure("desktop.mac.update.err.notPackaged"));
  }
  return location;
}

std::expected<InstallLocation, UpdateError> InstallLocation::writable(const std::filesystem::path& program,
                                                                      uid_t user) {
  auto location = of(program);
  if (!location) return location;
  struct statvfs volume {};
  // Asked before the write test, which would also fail on a read-only mount and give the less
  // exact message. If statvfs itself fails, the checks below decide.
  if (statvfs(location->root.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0) {
    return std::unexpected(failure("desktop.mac.update.err.diskImage"));
  }
  if (!ownFolder(location->root, user) || !ownFolder(location->versions(), user)) {
    return std::unexpected(failure("desktop.mac.update.err.notWritable", {{"path", location->versions().string()}}));
  }
  return location;
}

}  // namespace quv
