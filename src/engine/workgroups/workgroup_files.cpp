/*
 * Finds an embedded text by binary search over a table sorted by path and hands back a view into
 * that table, not a copy.
 */
#include "engine/workgroups/workgroup_files.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace quv::workgroup_files {

namespace detail {
// Generated from texts/ at build time (cmake/EmbedTexts.cmake), sorted by path.
extern const std::pair<std::string_view, std::string_view> files[];
extern const std::size_t fileCount;
}  // namespace detail

std::string_view get(std::string_view path) {
  const auto* begin = detail::files;
  const auto* end = detail::files + detail::fileCount;
  const auto* found =
      std::lower_bound(begin, end, path, [](const auto& file, std::string_view p) { return file.first < p; });
  // lower_bound stops at the first path not below the wanted one, which can be a different path,
  // so equality is tested as well.
  if (found == end || found->first != path) return {};
  std::string_view text = found->second;
  if (text.ends_with('\n')) text.remove_suffix(1);
  return text;
}

}  // namespace quv::workgroup_files
