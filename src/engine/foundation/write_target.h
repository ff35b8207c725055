// WriteTarget: the file a writing tool call will write, as the permission gate examined it. The writing
// tools refuse to write when the file no longer matches it.
#pragma once

#include <cstdint>
#include <string>

namespace quv {

struct WriteTarget {
  std::string path;         // the fully resolved target path
  std::uint64_t links = 0;  // hard-link count by lstat; 0 when that fails (e.g. the file does not exist yet)

  static WriteTarget of(std::string path);

  friend bool operator==(const WriteTarget&, const WriteTarget&) = default;
};

}  // namespace quv
