// How the app starts and finds language servers: through the user's login shell, as in their terminal,
// in an environment without API keys and with a locale. The app builds both functions once per working
// folder and hands them to the language-server service.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/settings/mcp_launch.h"
#include "engine/lsp/lsp_service.h"
#include "engine/proc/process_spawn.h"

namespace quv::lsp_launch {

// How long a lookup through the login shell may take before its process group is killed.
inline constexpr std::chrono::seconds runLimit{10};

// The script name ($0) of the login shell's one-line scripts.
inline constexpr std::string_view scriptName = "quv-lsp";

// Each server as
//   <shell> -l -c 'exec "$@"' quv-lsp <command> <args...>
// so its command and arguments reach it untouched by the shell, in `environment` without this system's
// keys and those `settingKeys` names, with a locale, and with the server's env over it. The shell is SHELL,
// then the account's, the first absolute and executable one, else mcp_launch::fallbackShell.
LSPService::Launch launch(const Environment& environment, const std::optional<std::string>& accountShell,
                          std::span<const std::string> settingKeys = {},
                          const mcp_launch::IsExecutable& isExecutable = mcp_launch::isExecutableFile);

// A name with "/" is found when it names an executable file (no process starts); a bare name when the login
// shell's `command -v "$1"` finds it, the name passed as "$1" and never written into the script.
LSPService::Locate locate(const Environment& environment, const std::optional<std::string>& accountShell,
                          std::span<const std::string> settingKeys = {},
                          const mcp_launch::IsExecutable& isExecutable = mcp_launch::isExecutableFile,
                          std::chrono::nanoseconds limit = runLimit);

// Runs the program in a process group of its own with the null device on all three streams. True exactly
// when it exits with status 0 within `limit`; past the limit its whole group is killed and the answer is false.
bool run(const std::string& executable, const std::vector<std::string>& arguments, const Environment& environment,
         std::chrono::nanoseconds limit = runLimit);

}  // namespace quv::lsp_launch
