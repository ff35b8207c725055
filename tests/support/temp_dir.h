// A temporary folder for one test: made with mkdtemp inside the process's private temporary folder
// and removed with everything in it when the object goes away.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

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

}  // namespace quv::test
