/*
 * Keeps a running version's folder from being deleted under it, from both sides. A starting
 * program takes a shared lock on its own folder with `holdOwn`; `removeUnlessUsed` needs the
 * exclusive lock and also looks through /proc for processes that run the program but hold no lock
 * yet. Files are compared by device and inode, so a renamed folder is still recognised.
 */
#include "core/update/install/running_version.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/update/install/install_location.h"
#include "engine/base/ids.h"

namespace quv::running_version {
namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Looks the program up relative to the open folder, so the answer stays right after the folder is
// renamed.
bool programOf(int folder, struct stat& program) {
  const std::string path(InstallLocation::programPath);
  return ::fstatat(folder, path.c_str(), &program, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(program.st_mode);
}

bool digits(const char* name) {
  if (*name == '\0') return false;
  for (; *name != '\0'; ++name) {
    if (*name < '0' || *name > '9') return false;
  }
  return true;
}

}  // namespace

files::UniqueFd holdOwn() {
  struct stat self {};
  if (::stat("/proc/self/exe", &self) != 0) return {};
  // A clean-up may have set the folder aside for a moment: the kernel's name for the file follows it.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const auto location = InstallLocation::of(InstallLocation::runningProgram());
    if (!location) return {};
    files::UniqueFd fd(::open((location->versions() / location->running).c_str(), folderFlags));
    if (!fd) continue;
    // Waits, unlike the removal side, so a clean-up that holds the lock briefly only delays the
    // start; a signal just restarts the wait.
    while (::flock(fd.get(), LOCK_SH) != 0) {
      if (errno != EINTR) return {};
    }
    struct stat program {};
    // The path may have come to name another folder before it was opened. Only a folder holding
    // the very file this process runs is accepted; otherwise the path is read again.
    if (programOf(fd.get(), program) && sameFile(program, self)) return fd;
  }
  return {};
}

bool inUse(int folder) {
  struct stat program {};
  if (!programOf(folder, program)) return false;
  files::UniqueFd proc(::open("/proc", folderFlags));
  if (!proc) return false;
  // closedir closes the descriptor given to fdopendir, while `proc` is still needed for the
  // lookups in the loop, hence the duplicate.
  const int listing = ::dup(proc.get());
  DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (entries == nullptr) {
    if (listing >= 0) ::close(listing);
    return false;
  }
  bool found = false;
  while (const dirent* entry = ::readdir(entries)) {
    if (!digits(entry->d_name)) continue;
    const std::string exe = std::string(entry->d_name) + "/exe";
    struct stat running {};
    // Flag 0 follows the exe link to the program file itself. A process that has ended meanwhile
    // fails here and is skipped.
    if (::fstatat(proc.get(), exe.c_str(), &running, 0) == 0 && sameFile(running, program)) {
      found = true;
      break;
    }
  }
  ::closedir(entries);
  return found;
}

bool removeUnlessUsed(const std::filesystem::path& versions, const std::string& name) {
  files::UniqueFd at(::open(versions.c_str(), folderFlags));
  if (!at) return false;
  files::UniqueFd fd(::openat(at.get(), name.c_str(), folderFlags));
  if (!fd) {
    if (errno != ENOTDIR && errno != ELOOP) return false;
    // A plain file or a link has no program to run, so it is unlinked without a lock.
    return ::unlinkat(at.get(), name.c_str(), 0) == 0;
  }
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || inUse(fd.get())) return false;
  // A leftover's name is one no start is made from; a version's folder is first put under one.
  std::string aside = name;
  if (!name.starts_with('.')) {
    aside = std::string(InstallLocation::replacedPrefix) + ids::uuidLower();
    // After the rename no new start can come through the version's path. RENAME_NOREPLACE makes
    // the call fail rather than overwrite an existing entry.
    if (::renameat2(at.get(), name.c_str(), at.get(), aside.c_str(), RENAME_NOREPLACE) != 0) return false;
    // Asked a second time because a program may have started between the first look and the
    // rename; the folder then gets its name back.
    if (inUse(fd.get())) {
      (void)::renameat2(at.get(), aside.c_str(), at.get(), name.c_str(), RENAME_NOREPLACE);
      return false;
    }
  }
  std::error_code error;
  // `fd` is still open here, so the exclusive lock lasts until the removal is over.
  std::filesystem::remove_all(versions / aside, error);
  return !error;
}

}  // namespace quv::running_version
