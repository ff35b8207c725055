/*
 * Builds two closures that reach programs through one login shell. The shell and the environment
 * are worked out once, when launch or locate is called, and captured by value, so a closure may
 * outlive the caller's arguments and does not see later changes to them. The launch closure only
 * describes a process, while the lookup closure may start one through run and blocks until it
 * ends.
 */
#include "core/status/lsp_launch.h"

#include <variant>

#include "engine/proc/key_free_env.h"
#include "engine/proc/process_run.h"

namespace quv::lsp_launch {

namespace {

Environment baseEnvironment(const Environment& environment, std::span<const std::string> settingKeys) {
  return mcp_launch::environment(key_free_env::withoutKeys(environment, settingKeys));
}

}  // namespace

LSPService::Launch launch(const Environment& environment, const std::optional<std::string>& accountShell,
                          std::span<const std::string> settingKeys, const mcp_launch::IsExecutable& isExecutable) {
  const std::string shell = mcp_launch::shell(environment, accountShell, isExecutable);
  const Environment base = baseEnvironment(environment, settingKeys);
  return [shell, base](const LSPServer& server) {
    // After `-c` and its script the shell takes the next argument as $0 and the rest as "$@", so
    // an argument `a b` stays one word. Without the script name the command itself would become $0
    // and be lost from "$@". `exec` puts the server in the shell's place, in the same process.
    LSPLaunch launch{shell, {"-l", "-c", "exec \"$@\"", std::string(scriptName), server.command}, base};
    launch.arguments.insert(launch.arguments.end(), server.args.begin(), server.args.end());
    for (const auto& [name, value] : server.env) launch.environment[name] = value;
    return launch;
  };
}

LSPService::Locate locate(const Environment& environment, const std::optional<std::string>& accountShell,
                          std::span<const std::string> settingKeys, const mcp_launch::IsExecutable& isExecutable,
                          std::chrono::nanoseconds limit) {
  const std::string shell = mcp_launch::shell(environment, accountShell, isExecutable);
  const Environment base = baseEnvironment(environment, settingKeys);
  return [shell, base, isExecutable, limit](const std::string& name) {
    if (name.find('/') != std::string::npos) return isExecutable(name);
    return run(shell, {"-l", "-c", "command -v \"$1\" >/dev/null 2>&1", std::string(scriptName), name}, base, limit);
  };
}

bool run(const std::string& executable, const std::vector<std::string>& arguments, const Environment& environment,
         std::chrono::nanoseconds limit) {
  ProcessSpec spec;
  spec.argv.push_back(executable);
  spec.argv.insert(spec.argv.end(), arguments.begin(), arguments.end());
  spec.env = environment;
  ProcessRun::Options options;
  options.killGrace = std::chrono::nanoseconds(0);  // the limit ends it with SIGKILL to the whole group
  auto process = ProcessRun::make(std::move(spec), options);
  if (!process->start()) return false;
  const CommandOutcome ended = process->wait(limit);
  // Null for any ending other than a normal exit, so those count as failure just like a non-zero
  // status.
  const auto* exited = std::get_if<outcome::Exited>(&ended);
  return exited != nullptr && exited->status == 0;
}

}  // namespace quv::lsp_launch
