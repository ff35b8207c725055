// Turn-taking for a read-modify-write of a file in the app's data folder: a mutex per file within the
// process and an flock on the folder across processes, both held for the object's life.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>

#include "engine/base/files.h"

namespace quv {

class DataFileLock {
 public:
  // A missing folder is not made: there is nothing in it to change, so only the mutex is taken.
  explicit DataFileLock(const std::filesystem::path& file);

 private:
  std::unique_lock<std::mutex> thread_;
  files::FolderLock process_;
};

// The same turn (the same mutex per file) for a file whose folder must not be a symbolic link: the folder
// is opened O_DIRECTORY|O_NOFOLLOW|O_CLOEXEC and locked with flock, and a folder that cannot be opened or
// locked is an error. No lock file is made.
class StrictFileLock {
 public:
  static std::expected<std::unique_ptr<StrictFileLock>, files::FileError> take(const std::filesystem::path& file);

 private:
  StrictFileLock(std::unique_lock<std::mutex> thread, files::UniqueFd folder)
      : thread_(std::move(thread)), folder_(std::move(folder)) {}
  std::unique_lock<std::mutex> thread_;
  files::UniqueFd folder_;
};

// Makes the data folder (0700, with missing parents) when it does not exist; an existing folder is left as
// it is.
std::expected<void, files::FileError> ensureDataFolder(const std::filesystem::path& folder);

}  // namespace quv
