// How many private CLI folders ("quv-claude-…") this process's temporary folder holds.
#pragma once

#include <cstddef>
#include <filesystem>

#include "engine/base/files.h"

namespace quv::test {

inline std::size_t privateFolders() {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(files::privateTempFolder())) {
    count += entry.path().filename().string().starts_with("quv-claude-");
  }
  return count;
}

}  // namespace quv::test
