// The user's login shell: the one program that launchers of terminal-like children (MCP and language
// servers, the terminal pane, the CLI wrappers) and the tool discovery of the workflow family start when
// they want the user's own shell set-up. One choice, made the same way everywhere.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/proc/process_spawn.h"

namespace quv::login_shell {

// The shell used when neither SHELL nor the account names a usable one.
inline constexpr std::string_view fallbackShell = "/bin/bash";

using IsExecutable = std::function<bool(const std::string& path)>;

// A regular file this user may execute (links are followed).
bool isExecutableFile(const std::string& path);
// The account's login shell from the user database; nothing when it names none.
std::optional<std::string> accountShell();

// SHELL, then the account's shell: the first that is an absolute path and executable; else fallbackShell.
// An empty or relative SHELL is passed over.
std::string shell(const Environment& env, const std::optional<std::string>& accountShell,
                  const IsExecutable& isExecutable = isExecutableFile);

}  // namespace quv::login_shell
