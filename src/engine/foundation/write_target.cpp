/*
 * Records a path with its link count from lstat, which does not follow a final symlink.
 */
#include "engine/foundation/write_target.h"

#include <sys/stat.h>

namespace quv {

WriteTarget WriteTarget::of(std::string path) {
  struct stat st {};
  std::uint64_t links = ::lstat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_nlink) : 0;
  return {std::move(path), links};
}

}  // namespace quv
