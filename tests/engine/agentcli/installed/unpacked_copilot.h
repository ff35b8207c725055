// The Copilot CLI unpacks itself (about 235 MB) into $XDG_CACHE_HOME/copilot at its first start, which may take
// longer than a test's waits allow: one unpacking run into the build tree's shared folder, under a lock, since
// other test programs may share the folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/agentcli/claude_probes.h"
#include "engine/base/files.h"
#include "support/node_peers.h"

namespace quv::test {

// The native program: the npm launcher is a node script, which cannot start under the CLI's empty search path.
inline std::filesystem::path copilotProgram() {
  return peersFolder() / "node_modules/@github/copilot-linux-x64/copilot";
}

inline const std::filesystem::path& copilotCacheHome() {
  static const std::filesystem::path folder = QUV_CLI_CACHE_DIR;
  return folder;
}

inline ::testing::AssertionResult copilotUnpacked() {
  if (auto made = files::ensureFolder(copilotCacheHome(), 0700); !made) {
    return ::testing::AssertionFailure() << made.error().message;
  }
  files::FolderLock lock(copilotCacheHome());
  if (!lock.held()) return ::testing::AssertionFailure() << "the cache folder's lock";
  if (std::filesystem::exists(copilotCacheHome() / "copilot")) return ::testing::AssertionSuccess();
  auto unpacked = claude_cli::run(copilotProgram().string(), {"--version"},
                                  {{"XDG_CACHE_HOME", copilotCacheHome().string()}, {"PATH", "/nonexistent"}},
                                  std::nullopt, std::nullopt, 300);
  if (!unpacked) return ::testing::AssertionFailure() << unpacked.error().description;
  return ::testing::AssertionSuccess();
}

}  // namespace quv::test
