#include "engine/agentcli/wrapped_cli_session.h"

#include <sys/stat.h>

#include "engine/base/files.h"
#include "engine/base/ids.h"

namespace quv::wrapped_cli {

std::expected<std::filesystem::path, std::string> makeFolder(std::string_view prefix,
                                                             const std::filesystem::path& temporary) {
  std::filesystem::path dir;
  try {
    const auto parent = temporary.empty() ? files::privateTempFolder() : temporary;
    dir = parent / (std::string(prefix) + ids::uuidUpper());
  } catch (const std::system_error& error) {
    return std::unexpected(std::string(error.code().message()));
  }
  if (auto made = files::ensureFolder(dir / "home", 0700); !made) {
    removeFolder(dir);
    return std::unexpected(made.error().message);
  }
  ::chmod(dir.c_str(), 0700);
  return dir;
}

std::string workingFolder(const std::optional<std::filesystem::path>& directory) {
  if (directory) return directory->string();
  std::error_code failed;
  return std::filesystem::current_path(failed).string();
}

void removeFolder(const std::filesystem::path& dir) {
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace quv::wrapped_cli
