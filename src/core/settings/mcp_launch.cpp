#include "core/settings/mcp_launch.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "engine/proc/key_free_env.h"

namespace quv::mcp_launch {

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> accountShell() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_shell ||
      !*found->pw_shell) {
    return std::nullopt;
  }
  return std::string(found->pw_shell);
}

Environment environment(Environment env) {
  for (const char* name : {"LANG", "LC_ALL", "LC_CTYPE"}) {
    if (auto it = env.find(name); it != env.end() && !it->second.empty()) return env;
  }
  env["LANG"] = std::string(defaultLocale);
  return env;
}

std::string shell(const Environment& env, const std::optional<std::string>& accountShell,
                  const IsExecutable& isExecutable) {
  std::vector<std::string> candidates;
  if (auto it = env.find("SHELL"); it != env.end()) candidates.push_back(it->second);
  if (accountShell) candidates.push_back(*accountShell);
  for (const std::string& candidate : candidates) {
    if (candidate.starts_with('/') && isExecutable(candidate)) return candidate;
  }
  return std::string(fallbackShell);
}

mcp_transports::LaunchFunction loginShell(const Environment& env, const std::optional<std::string>& accountShell,
                                          const IsExecutable& isExecutable) {
  const std::string program = shell(env, accountShell, isExecutable);
  const Environment base = environment(key_free_env::withoutKeys(env));
  return [program, base](const MCPServerConfig& config) {
    mcp_transports::Launch launch{.executable = program,
                                  .arguments = {"-l", "-c", "exec \"$@\"", "quv-mcp", config.command},
                                  .environment = base};
    launch.arguments.insert(launch.arguments.end(), config.args.begin(), config.args.end());
    for (const auto& [name, value] : config.env) launch.environment[name] = value;
    return launch;
  };
}

}  // namespace quv::mcp_launch
