// A temporary folder for one test: made with mkdtemp inside the process's private temporary folder
// and removed with everything in it when the object goes away.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quv::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `content` to `relative` below the folder, creating missing folders; returns the full path.
  std::filesystem::path write(const std::filesystem::path& relative, std::string_view content) const;
  // The whole content of `relative`; fails the current test (and gives "") when it cannot be read.
  std::string read(const std::filesystem::path& relative) const;

 private:
  std::filesystem::path path_;
};

// The permission bits of a path itself (a symbolic link is not followed); fails the test when it is missing.
mode_t modeOf(const std::filesystem::path& path);
// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& folder);

}  // namespace quv::test
