// WorkFolder: the app's download folder of one install, `<root>/.work-<id>` (mode 0700), held under an
// exclusive lock for as long as the object lives, so that the start-up clean-up of another quv beside this
// one leaves it alone; it goes, with what was downloaded into it, when the object does.
#pragma once

#include <expected>
#include <filesystem>
#include <utility>

#include "engine/base/files.h"

namespace quv {

class WorkFolder {
 public:
  // A fresh work folder in the install root, already locked.
  static std::expected<WorkFolder, files::FileError> make(const std::filesystem::path& root);

  WorkFolder(WorkFolder&& other) noexcept : path_(std::exchange(other.path_, {})), fd_(std::move(other.fd_)) {}
  WorkFolder& operator=(WorkFolder&&) = delete;
  ~WorkFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  WorkFolder(std::filesystem::path path, files::UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}

  std::filesystem::path path_;
  files::UniqueFd fd_;
};

}  // namespace quv
