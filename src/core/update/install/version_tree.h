// VersionTree: the writer of one version folder's entries, below a folder held open by descriptor. Names are
// relative paths of plain components; each folder on the way is opened with O_NOFOLLOW from the one before, so
// nothing is ever written through a link, whatever is renamed or linked meanwhile. Each call gives 0 or the
// error number of what failed, with EPERM for what the tree refuses to hold.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/files.h"

namespace quv {

class VersionTree {
 public:
  // The components of an entry's name: empty and "." components dropped; nothing for an absolute name or one
  // with "..".
  static std::optional<std::vector<std::string>> components(std::string_view name);
  // Whether a link at `at` (components) to `target` resolves inside the tree: a relative target whose ".."
  // components all lead it and climb no higher than the link's folder, "." dropped.
  static bool linkStaysInside(const std::vector<std::string>& at, std::string_view target);

  explicit VersionTree(int folderFd) : root_(folderFd) {}

  int folder(const std::vector<std::string>& at);
  // A new regular file of `mode`, open for writing (replacing a file, never a folder, of that name).
  int file(const std::vector<std::string>& at, mode_t mode, files::UniqueFd& out);
  int link(const std::vector<std::string>& at, std::string_view target);
  int hardLink(const std::vector<std::string>& at, const std::vector<std::string>& existing);
  // fsync of every folder of the tree, deepest first.
  int syncFolders();

 private:
  // The folder holding the last component, opened without following links; missing folders on the way are
  // made when `make` holds.
  int parent(const std::vector<std::string>& at, bool make, files::UniqueFd& out);

  int root_;
};

}  // namespace quv
