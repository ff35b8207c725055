// ClaudeCache: what the Claude CLI said about itself (its version and its model list), remembered in a
// small JSON file with a stamp of the executable each answer came from, so the CLI is not started again
// while it is unchanged. The model list goes stale after a day.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/clock.h"
#include "engine/providers/claude_model.h"

namespace quv {

struct ClaudeCache {
  static constexpr std::chrono::seconds maxAge{86400};

  std::string cli;                  // "cli": the stamp of the executable the model list came from
  std::optional<WallTime> fetched;  // "fetched": when the list was taken (whole seconds on file)
  std::vector<ClaudeModel> models;  // "models": the list as the CLI gave it
  std::string versionCLI;           // "versionCli": the stamp of the executable whose version is recorded
  std::string version;              // "version": its answer to the version probe, untrimmed

  // The cache on file; an empty cache when the file is missing, unreadable or no valid cache document.
  static ClaudeCache read(const std::filesystem::path& file);
  // Stores the cache (mode 0600), creating the folder; failures are silent.
  void write(const std::filesystem::path& file) const;
  // The file's text: pretty-printed, keys sorted, slashes written "\/".
  std::string encoded() const;

  // 64 hex digits over the executable's path (a link followed once), size and modification time; empty
  // when its attributes cannot be read.
  static std::string stamp(const std::filesystem::path& executable);
  // Whether the model list must be taken again for the executable stamped `stamp`.
  bool stale(std::string_view stamp, WallTime now) const;

  friend bool operator==(const ClaudeCache&, const ClaudeCache&) = default;
};

}  // namespace quv
