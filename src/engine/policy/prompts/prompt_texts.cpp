/*
 * Looks up embedded texts in a table sorted by path: get() finds one path by binary search,
 * inFolder() scans for one folder's direct files. The views returned point at the embedded data,
 * so no text is copied.
 */
#include "engine/policy/prompts/prompt_texts.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace quv::prompt_texts {

namespace detail {
// Generated from texts/ at build time (cmake/EmbedTexts.cmake), sorted by path.
extern const std::pair<std::string_view, std::string_view> files[];
extern const std::size_t fileCount;
}  // namespace detail

namespace {
std::pair<const std::pair<std::string_view, std::string_view>*, const std::pair<std::string_view, std::string_view>*>
all() {
  return {detail::files, detail::files + detail::fileCount};
}
}  // namespace

std::string_view get(std::string_view path) {
  const auto [begin, end] = all();
  // Finds the first path not below the wanted one, which may be a different path or the end; hence
  // both checks in the return.
  const auto found = std::lower_bound(begin, end, path, [](const auto& file, std::string_view p) { return file.first < p; });
  return found != end && found->first == path ? found->second : std::string_view();
}

std::vector<std::pair<std::string_view, std::string_view>> inFolder(std::string_view folder) {
  std::vector<std::pair<std::string_view, std::string_view>> out;
  // The slash keeps folder "a" from also matching "ab/x.md".
  const std::string prefix = std::string(folder) + "/";
  const auto [begin, end] = all();
  for (auto it = begin; it != end; ++it) {
    std::string_view name = it->first;
    if (!name.starts_with(prefix)) continue;
    name.remove_prefix(prefix.size());
    // A further slash means a file in a subfolder.
    if (name.find('/') != std::string_view::npos) continue;
    // Removes the last extension only: "x.y.md" becomes "x.y". A name without a dot stays whole.
    name = name.substr(0, name.rfind('.'));
    out.emplace_back(name, it->second);
  }
  return out;
}

}  // namespace quv::prompt_texts
