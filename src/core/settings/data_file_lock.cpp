/*
 * Serialises changes to files in the data folder, first among threads through a mutex per file,
 * then among processes through a lock on the folder. Both lock classes take the mutex before the
 * folder and, as members are destroyed in reverse, release the folder first.
 */
#include "core/settings/data_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include <map>
#include <memory>
#include <string>

namespace quv {
namespace {

std::mutex& mutexFor(const std::filesystem::path& file) {
  static std::mutex registryLock;
  // Entries are never erased, so the returned reference stays valid after registryLock is
  // released. The key is normalised as text: /d/./f and /d/f share a mutex.
  static std::map<std::string, std::unique_ptr<std::mutex>> mutexes;
  std::lock_guard g(registryLock);
  auto& slot = mutexes[file.lexically_normal().string()];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

std::filesystem::path folderOf(const std::filesystem::path& file) {
  auto folder = file.parent_path();
  // A bare file name has no parent, and an empty path cannot be opened.
  return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

DataFileLock::DataFileLock(const std::filesystem::path& file) : thread_(mutexFor(file)), process_(folderOf(file)) {}

std::expected<std::unique_ptr<StrictFileLock>, files::FileError> StrictFileLock::take(const std::filesystem::path& file) {
  std::unique_lock thread(mutexFor(file));
  const auto folder = folderOf(file);
  auto fd = files::openNoFollow(folder, O_RDONLY | O_DIRECTORY);
  if (!fd) return std::unexpected(fd.error());
  // A signal can interrupt the wait; only other errors end it, and returning then also releases
  // the mutex.
  while (::flock(fd->get(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      return std::unexpected(files::FileError{errno, folder, "flock: " + files::errorText(errno)});
    }
  }
  return std::unique_ptr<StrictFileLock>(new StrictFileLock(std::move(thread), std::move(*fd)));
}

std::expected<void, files::FileError> ensureDataFolder(const std::filesystem::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  return files::ensureFolder(folder, 0700);
}

}  // namespace quv
