// ClaudeWrapperSetup: the app's side of the Claude CLI wrapper: the settings switch wrappers.claude,
// finding the `claude` program through the user's login shell, the version check, and the model list
// with its cache file, and the texts shown when the CLI is missing, unusable or not signed in.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/mcp_launch.h"
#include "engine/base/clock.h"
#include "engine/json/json_value.h"
#include "engine/proc/process_spawn.h"
#include "engine/providers/claude_model.h"

namespace quv::claude_wrapper_setup {

// The settings key path of the switch.
inline constexpr std::array<std::string_view, 2> key{"wrappers", "claude"};
inline constexpr std::string_view notLoggedIn =
    "claude CLI에 로그인되어 있지 않습니다. 터미널에서 claude auth login으로 로그인한 뒤 다시 켜세요";
inline constexpr std::string_view notFound = "claude wrapper: claude CLI not found on PATH";
inline constexpr std::string_view versionFailed = "claude wrapper: `claude --version` failed";
// The limit of the login shell's lookup.
inline constexpr double locateTimeoutSeconds = 10;
// The cache file's name in the app's data folder.
inline constexpr std::string_view cacheFileName = "claude-wrapper.json";

struct State {
  std::optional<std::string> path;  // a usable CLI; nothing when it was not found or cannot be used
  std::vector<ClaudeModel> models;
  std::optional<std::string> problem;  // why it cannot be used; nothing while `path` is set
  friend bool operator==(const State&, const State&) = default;
};

// True only when "wrappers" is an object whose "claude" is the JSON value true.
bool enabled(const JSONObject& settings);
// The absolute path of the program as the user's login shell finds it ("command -v" with the name quoted
// as one shell word), or nothing: no answer within the limit, a failed lookup, or a last line of output
// that is not an executable file's absolute path (greetings a profile prints come before it).
std::optional<std::string> locate(std::string_view name, const Environment& env,
                                  const std::optional<std::string>& accountShell);
// Finds the CLI, checks its version and reads its model list, remembering both in the cache file per
// stamp of the executable; the list is read again after a day, for a replaced CLI, or when `refresh`. A
// failed list read keeps the cached list and the file as they are. Never fails: problems are in the State.
State load(const Environment& env, const std::optional<std::string>& accountShell, const std::filesystem::path& cache,
           bool refresh, WallTime now);
// The path as one shell word (single quotes, each ' written '\'') and " auth login".
std::string loginCommand(std::string_view path);
// A text as one single-quoted shell word.
std::string shellWord(std::string_view text);

}  // namespace quv::claude_wrapper_setup
