/*
 * Shortens the path by comparing text alone, without asking the file system.
 */
#include "core/workspace/home_path.h"

namespace quv::home_path {

std::string abbreviated(std::string_view path, std::string_view home) {
  while (home.size() > 1 && home.ends_with('/')) home.remove_suffix(1);
  // A home of "/" is left out because it would match every absolute path.
  if (home.empty() || home == "/" || !path.starts_with(home)) return std::string(path);
  const std::string_view rest = path.substr(home.size());
  if (rest.empty()) return "~";
  if (!rest.starts_with('/')) return std::string(path);
  return "~" + std::string(rest);
}

}  // namespace quv::home_path
