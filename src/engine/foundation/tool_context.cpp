/*
 * Makes a tool's path argument absolute, using the process's current folder when `cwd` is relative
 * and the text of `cwd` as it stands when that lookup fails.
 */
#include "engine/foundation/tool_context.h"

#include "engine/foundation/path_resolution.h"

namespace quv {

std::filesystem::path ToolContext::resolve(std::string_view path) const {
  std::error_code ec;
  const std::filesystem::path absoluteCwd = cwd.is_absolute() ? cwd : std::filesystem::absolute(cwd, ec);
  const std::string base = ec ? cwd.string() : absoluteCwd.string();
  return path_resolution::resolve(path, base, homeDir.empty() ? path_resolution::currentHome() : homeDir);
}

}  // namespace quv
