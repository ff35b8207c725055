// MCPLaunch: how a command-line MCP server is started: through the user's login shell, as in their
// terminal, with a UTF-8 locale in the environment and without this system's own API keys.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/mcp/mcp_transports.h"
#include "engine/proc/login_shell.h"
#include "engine/proc/process_spawn.h"

namespace quv::mcp_launch {

// The locale set when the environment names none (en_US.UTF-8 is not generated on every system).
inline constexpr std::string_view defaultLocale = "C.UTF-8";

// The login shell is chosen by the engine's process kit, the same way for every launcher.
using login_shell::accountShell;
using login_shell::fallbackShell;
using login_shell::IsExecutable;
using login_shell::isExecutableFile;
using login_shell::shell;

// The environment unchanged when LANG, LC_ALL or LC_CTYPE holds a non-empty value; else with LANG set to
// defaultLocale.
Environment environment(Environment env);
// The launch hook of the MCP transports. The shell and the environment are worked out once, here: the
// environment without this system's API keys and with a locale. Each server then runs as
//   <shell> -l -c 'exec "$@"' quv-mcp <command> <args...>
// so its command and arguments reach it as they are, never read by the shell, with the setting's "env"
// over that environment.
mcp_transports::LaunchFunction loginShell(const Environment& env, const std::optional<std::string>& accountShell,
                                          const IsExecutable& isExecutable = isExecutableFile);

}  // namespace quv::mcp_launch
