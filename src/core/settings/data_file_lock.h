// Turn-taking for a read-modify-write of a file in the app's data folder: a mutex per file within the
// process and an flock on the folder across processes, both held for the object's life.
#pragma once

#include <expected>
#include <filesystem>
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

// Makes the data folder (0700, with missing parents) when it does not exist; an existing folder is left as
// it is.
std::expected<void, files::FileError> ensureDataFolder(const std::filesystem::path& folder);

}  // namespace quv
