/*
 * Builds the function that turns an MCP server's setting into a process launch. The shell and base
 * environment are captured by value, so the function does not depend on the arguments of
 * loginShell() staying alive.
 */
#include "core/settings/mcp_launch.h"

#include "engine/proc/key_free_env.h"

namespace quv::mcp_launch {

Environment environment(Environment env) {
  for (const char* name : {"LANG", "LC_ALL", "LC_CTYPE"}) {
    // An empty value counts as unset.
    if (auto it = env.find(name); it != env.end() && !it->second.empty()) return env;
  }
  env["LANG"] = std::string(defaultLocale);
  return env;
}

mcp_transports::LaunchFunction loginShell(const Environment& env, const std::optional<std::string>& accountShell,
                                          const IsExecutable& isExecutable) {
  const std::string program = shell(env, accountShell, isExecutable);
  const Environment base = environment(key_free_env::withoutKeys(env));
  return [program, base](const MCPServerConfig& config) {
    // The word after the script becomes $0, so "$@" starts at the command; without it the shell
    // would take the command itself as $0 and drop it.
    mcp_transports::Launch launch{.executable = program,
                                  .arguments = {"-l", "-c", "exec \"$@\"", "quv-mcp", config.command},
                                  .environment = base};
    launch.arguments.insert(launch.arguments.end(), config.args.begin(), config.args.end());
    // Assigned last, so a server's own entry replaces one of the same name, LANG included.
    for (const auto& [name, value] : config.env) launch.environment[name] = value;
    return launch;
  };
}

}  // namespace quv::mcp_launch
