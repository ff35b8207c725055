// A disk that lost the app's private spills: every nameless file this process holds open in a folder is cut to
// nothing, so that reading a transcript's items back from it fails as it would after such a loss.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace quv::test {

// Cuts the spills open in `folder`; gives how many were cut.
inline int cutSpillsIn(const std::filesystem::path& folder) {
  const std::string inFolder = std::filesystem::canonical(folder).string() + "/";
  std::vector<int> spills;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code failed;
    const std::string target = std::filesystem::read_symlink(entry.path(), failed).string();
    if (failed || !target.starts_with(inFolder) || !target.ends_with(" (deleted)")) continue;
    spills.push_back(std::stoi(entry.path().filename().string()));
  }
  int cut = 0;
  for (const int fd : spills) cut += ::ftruncate(fd, 0) == 0 ? 1 : 0;
  return cut;
}

}  // namespace quv::test
