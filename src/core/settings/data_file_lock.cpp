#include "core/settings/data_file_lock.h"

#include <sys/stat.h>

#include <map>
#include <memory>
#include <string>

namespace quv {
namespace {

std::mutex& mutexFor(const std::filesystem::path& file) {
  static std::mutex registryLock;
  static std::map<std::string, std::unique_ptr<std::mutex>> mutexes;
  std::lock_guard g(registryLock);
  auto& slot = mutexes[file.lexically_normal().string()];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

std::filesystem::path folderOf(const std::filesystem::path& file) {
  auto folder = file.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

DataFileLock::DataFileLock(const std::filesystem::path& file) : thread_(mutexFor(file)), process_(folderOf(file)) {}

std::expected<void, files::FileError> ensureDataFolder(const std::filesystem::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  return files::ensureFolder(folder, 0700);
}

}  // namespace quv
