/*
 * Builds the ordered list of folders to search for a tool and finds the first executable in it.
 * searchDirs joins the pieces of both PATHs and the fixed folders, then drops repeats; find walks
 * such a list and does its own check for absolute folders, since relative entries stay in the
 * list. Order is what counts: an earlier folder wins.
 */
#include "engine/workflow/gitlab/gitlab_discovery.h"

#include <set>

#include "engine/foundation/path_resolution.h"
#include "engine/proc/login_shell.h"

namespace quv::workflow::gitlab {

std::vector<std::string> pathPieces(std::string_view path) {
  std::vector<std::string> pieces;
  while (true) {
    const std::size_t colon = path.find(':');
    const std::string_view piece = path.substr(0, colon);
    if (!piece.empty()) pieces.emplace_back(piece);
    // This test must come before the cut: npos + 1 wraps to 0, nothing would be removed, and the
    // loop would never end.
    if (colon == std::string_view::npos) return pieces;
    path.remove_prefix(colon + 1);
  }
}

std::vector<std::string> userToolDirs(std::string_view home) {
  std::vector<std::string> dirs = {"/usr/local/bin"};
  if (home.starts_with('/')) {
    std::string local(home);
    if (!local.ends_with('/')) local.push_back('/');
    dirs.push_back(local + ".local/bin");
  }
  return dirs;
}

std::vector<std::string> searchDirs(std::optional<std::string_view> processPath, std::string_view loginPath) {
  return searchDirs(processPath, loginPath, path_resolution::currentHome());
}

std::vector<std::string> searchDirs(std::optional<std::string_view> processPath, std::string_view loginPath,
                                    std::string_view home) {
  std::vector<std::string> all;
  if (processPath) all = pathPieces(*processPath);
  for (std::string& dir : pathPieces(loginPath)) all.push_back(std::move(dir));
  for (std::string& dir : userToolDirs(home)) all.push_back(std::move(dir));
  std::vector<std::string> dirs;
  // The views point into the strings of `all`, so that list must stay unchanged during the loop,
  // and the folders are copied out, not moved.
  std::set<std::string_view> seen;
  for (const std::string& dir : all) {
    if (seen.insert(dir).second) dirs.push_back(dir);
  }
  return dirs;
}

std::optional<std::filesystem::path> find(std::string_view name, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    if (!folder.starts_with('/')) continue;
    std::string candidate = folder;
    if (!candidate.ends_with('/')) candidate.push_back('/');
    candidate.append(name);
    // The path is returned as put together, folder plus name, with links left unresolved.
    if (login_shell::isExecutableFile(candidate)) return std::filesystem::path(candidate);
  }
  return std::nullopt;
}

}  // namespace quv::workflow::gitlab
