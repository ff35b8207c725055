// A fresh private folder for one short CLI call ("quv-claude-" + a UUID, mode 0700), removed with all it
// holds however the call ends.
#pragma once

#include <expected>
#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/agentcli/claude_launch.h"
#include "engine/agentcli/wrapper_error.h"

namespace quv::claude_cli {

class PrivateFolder {
 public:
  static std::expected<PrivateFolder, WrapperError> make() {
    auto folder = temporaryFolder();
    if (!folder) return std::unexpected(WrapperError{folder.error().describe()});
    return PrivateFolder(*folder);
  }
  PrivateFolder(PrivateFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  ~PrivateFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit PrivateFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace quv::claude_cli
