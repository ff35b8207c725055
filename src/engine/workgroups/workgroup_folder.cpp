/*
 * Turns a folder path into a normal form without touching the disk and hashes that form, so that
 * "/a/./b/" and "/a/b" get the same key.
 */
#include "engine/workgroups/workgroup_folder.h"

#include <vector>

#include "engine/base/sha256.h"

namespace quv::workgroup_folder {

std::string clean(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view piece = path.substr(start, end - start);
    start = end + 1;
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      // A kept ".." is not cancelled by the next one: "a/../../b" becomes "../b" and "../.."
      // stays, while "/../b" becomes "/b".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!rooted) {
        kept.push_back(piece);
      }
      continue;
    }
    kept.push_back(piece);
  }
  std::string joined;
  for (std::string_view piece : kept) {
    if (!joined.empty()) joined += '/';
    joined += piece;
  }
  // The root keeps no pieces and comes out as "/".
  if (rooted) return "/" + joined;
  return joined.empty() ? "." : joined;
}

std::string key(std::string_view folder) { return SHA256::hex(clean(folder)).substr(0, 16); }

}  // namespace quv::workgroup_folder
